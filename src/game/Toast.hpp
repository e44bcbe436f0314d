#pragma once
#include <deque>
#include <string>

#include "engine/Instance.hpp"
#include "engine/Object.hpp"
#include "engine/ui/Ui.hpp"

namespace skewer {

// Short on-screen messages of a scene, shown one at a time in the order they were queued.
// The component sits on an object that stays shown; the panel under it is shown per message.
class Toast : public Component {
public:
    static Instance<Toast> instance;

    Ref<UiRect> backgroundTransform;  // the panel, sized to the message
    Ref<Text> messageTransform;       // its text
    bool isShowing = false;
    struct Message {
        std::string text;
        float seconds;
    };
    std::deque<Message> queue;

    // Queues a message on the live toast of the scene; without one the message only goes to the log.
    static void ShowMessage(const std::string& msg, float time);

    static constexpr float SIZE_DELAY = 0.1f;
    static constexpr float HIDE_DELAY = 1.0f;
    static constexpr float PADDING = 30.0f;

protected:
    void OnCreate() override;

private:
    void Enqueue(const std::string& msg, float time);
    Task ShowOldest();
};

} // namespace skewer
