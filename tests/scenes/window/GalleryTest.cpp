#include <gtest/gtest.h>

#include <SDL_image.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <set>
#include <sstream>
#include <unistd.h>

#include "engine/App.hpp"
#include "prefs/Prefs.hpp"
#include "backends/sdl/SdlBackend.hpp"
#include "scenes/Gallery.hpp"
#include "scenes/Scenes.hpp"
#include "support/WindowTestSupport.hpp"
#include "backends/sim/StandIns.hpp"
#include "backends/sim/SignInSim.hpp"
#include "backends/sim/SurveySim.hpp"
#include "services/SignIn.hpp"
#include "services/Surveys.hpp"

namespace skewer {
namespace Gallery {
// Names the shot in the test's name and its failures.
void PrintTo(const Shot& shot, std::ostream* out) { *out << shot.name; }
} // namespace Gallery

namespace {

struct Size {
    int width;
    int height;
};

// SKEWER_GALLERY_SIZES ("450x800 900x600 ..."), else the game's own window.
std::vector<Size> Sizes() {
    const char* env = std::getenv("SKEWER_GALLERY_SIZES");
    std::vector<Size> sizes;
    std::istringstream in(env && *env ? env : "450x800");
    std::string word;
    while (in >> word) {
        Size s{};
        if (std::sscanf(word.c_str(), "%dx%d", &s.width, &s.height) == 2) sizes.push_back(s);
    }
    return sizes;
}

// Every screen and state of the gallery is reached in a real window and drawn as a picture of the
// window's size with more than a flat fill. With SKEWER_GALLERY_DIR set the pictures are kept
// there (one folder per size): tools/gallery.sh. One test per shot, so that they spread over the
// cores.
class GalleryTest : public ::testing::TestWithParam<Gallery::Shot> {};

TEST_P(GalleryTest, IsReachedAndDrawn) {
    const Gallery::Shot& shot = GetParam();
    testing::VirtualWindow display;
    ASSERT_TRUE(display.ok()) << display.error();
    const char* keep = std::getenv("SKEWER_GALLERY_DIR");
    const std::filesystem::path root = keep && *keep ? std::filesystem::path(keep)
                                                     : std::filesystem::temp_directory_path() / ("skewer-gallery-" + std::to_string(::getpid()));
    for (const Size& size : Sizes()) {
        const std::filesystem::path dir = root / (std::to_string(size.width) + "x" + std::to_string(size.height));
        std::filesystem::create_directories(dir);
        SCOPED_TRACE(shot.name + " at " + dir.filename().string());
        auto backend = SdlBackend::Create(size.width, size.height);
        ASSERT_NE(backend, nullptr);
        {
            App app(std::move(backend));
            Prefs::OpenInMemory();
            InstallMissingStandIns();
            // The offerwall is a screen of its own.
            if (!Surveys::Service()) Surveys::SetService(std::make_shared<SurveySim>());
            // The account chooser is Google's stand-in screen; its key is made only when an
            // identity is picked, which no shot does.
            if (!SignIn::Google())
                SignIn::SetGoogle(std::make_shared<GoogleSignInSim>(SignInKey::WhenFirstUsed(root.string())));
            RegisterScenes(app);
            std::string why;
            EXPECT_TRUE(shot.reach(app, why)) << why;
            const std::string path = (dir / (shot.name + ".png")).string();
            ASSERT_TRUE(app.backend().Screenshot(app, path));
            testing::Picture picture(path);
            ASSERT_TRUE(picture.ok()) << IMG_GetError();
            EXPECT_EQ(picture.width(), size.width);
            EXPECT_EQ(picture.height(), size.height);
            std::set<unsigned> colours;
            for (int y = 0; y < picture.height(); y += 7)
                for (int x = 0; x < picture.width(); x += 7) colours.insert(picture.At(x, y));
            EXPECT_GT(colours.size(), 12u);  // more than a blank or a flat fill
        }
        Prefs::Close();
    }
    if (!(keep && *keep)) std::filesystem::remove_all(root);
}

INSTANTIATE_TEST_SUITE_P(Shots, GalleryTest, ::testing::ValuesIn(Gallery::Shots()),
                         [](const ::testing::TestParamInfo<Gallery::Shot>& info) {
                             std::string name = info.param.name;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

} // namespace
} // namespace skewer
