#pragma once

namespace skewer {

class App;

// A small scene that shows the engine end to end: a sprite that turns when tapped and bursts into
// particles with a synthesised sound, a button and a label. Registered as "DemoScene".
void RegisterDemoScene(App& app);

constexpr int DEMO_SCENE_INDEX = 9;

} // namespace skewer
