// The Picture and controller page: its rows show what the window settings
// hold (F11's last filter among them) and step each choice; Cancel and
// Escape keep the file; Save keeps the choices in "window.ini" through the
// placement memory the frame loops share, with the window's own lines, so
// the next Play reads them; a file that cannot be written says so.
#include <gtest/gtest.h>

#include <iostream>

#include "input/input_keys.h"
#include "platform/sdl_window.h"
#include "platform/window_placement.h"
#include "setup_test_support.h"
#include "support/host/stream_capture.h"

namespace kestrin {
namespace {

using namespace setup_test;

class SetupPicture : public SetupTest {
protected:
    void SetUp() override {
        placementMemory() = PlacementMemory{};
        SdlWindow::rememberPlacement(file);
    }
    void TearDown() override { placementMemory() = PlacementMemory{}; }

    // The page opened from Home, as the player reaches it.
    VornSetupScreen picturePage() {
        VornSetupScreen s = screenWith(usableFolder("game"));
        s.cursor = 4;
        s.dispatch(key(InputKey::Enter), "");
        EXPECT_EQ(s.page, Page::Picture);
        return s;
    }

    fs::path file = env.root() / "user" / "window.ini";
};

TEST_F(SetupPicture, rowsShowTheWindowSettingsAndStepEachChoice) {
    test::writeFileBytes(file, "filter=crt-vga\naspect=square\ncontroller=on\n");
    VornSetupScreen s = picturePage();
    EXPECT_EQ(s.rows, (std::vector<Row>{{"Picture filter: CRT VGA", "picture-filter"},
                                        {"Picture shape: square pixels", "picture-shape"},
                                        {"Game controller: on", "controller"},
                                        {"Save", "save-picture"},
                                        {"Cancel", "back"}}));
    EXPECT_EQ(s.cursor, 0u);

    // The filter steps as F11 does; shape and controller switch.
    for (const char* label : {"Picture filter: CRT Phosphor", "Picture filter: off", "Picture filter: CRT VGA"}) {
        s.activate("picture-filter");
        EXPECT_EQ(s.rows[0].label, label);
    }
    s.activate("picture-shape");
    s.activate("controller");
    EXPECT_EQ(s.rows[1].label, "Picture shape: 4:3");
    EXPECT_EQ(s.rows[2].label, "Game controller: off");
    s.activate("picture-shape");
    EXPECT_EQ(s.rows[1].label, "Picture shape: square pixels");
    EXPECT_EQ(s.page, Page::Picture);

    // Leaving without Save keeps the file and the settings in use.
    const std::string before = test::readFileBytes(file);
    s.activate("back");
    EXPECT_EQ(s.page, Page::Home);
    s.activate("picture");
    s.activate("controller");
    s.dispatch(key(InputKey::Escape), "");
    EXPECT_EQ(s.page, Page::Home);
    EXPECT_EQ(test::readFileBytes(file), before);
    EXPECT_TRUE(SdlWindow::controllerSetting());

    // A filter F11 chose since is what the page shows next.
    SdlWindow::usePictureFilter(PictureFilter::CrtPhosphor);
    s.activate("picture");
    EXPECT_EQ(s.rows[0].label, "Picture filter: CRT Phosphor");
}

// What F11 does in the window: the frame loop steps the filter in the
// placement memory and keeps it in the file at once.
void pressF11() {
    WindowPlacement& placement = placementMemory().current;
    placement.filter = nextPictureFilter(placement.filter);
    savePlacement();
}

// F11 on the page: its row shows the filter F11 chose, Save keeps that
// filter, and Cancel or Escape take it back in the window and in the file;
// an F11 pressed before the page opened is the page's starting point.
TEST_F(SetupPicture, f11OnThePageIsWhatItsRowShowsSaveKeepsAndCancelTakesBack) {
    const struct {
        const char* what;
        int before;     // F11 presses on Home, before the page opens
        std::string steps;  // F: F11 and the page looks, R: the filter row, S: Save, C: Cancel, E: Escape
        const char* row;    // the filter row before the last step
        PictureFilter kept;
    } cases[] = {
        {"F11 then Save", 0, "FS", "Picture filter: CRT VGA", PictureFilter::CrtVga},
        {"F11 then Cancel", 0, "FC", "Picture filter: CRT VGA", PictureFilter::Off},
        {"F11 twice then Escape", 0, "FFE", "Picture filter: CRT Phosphor", PictureFilter::Off},
        {"F11, the row, then Save", 0, "FRS", "Picture filter: CRT Phosphor", PictureFilter::CrtPhosphor},
        {"the row, F11, then Save", 0, "RFS", "Picture filter: CRT VGA", PictureFilter::CrtVga},
        {"F11 on Home, then F11 and Cancel", 1, "FC", "Picture filter: CRT Phosphor", PictureFilter::CrtVga},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        placementMemory() = PlacementMemory{};
        SdlWindow::rememberPlacement(file);
        test::writeFileBytes(file, "filter=off\n");
        VornSetupScreen s = screenWith(usableFolder("game"));
        for (int i = 0; i < c.before; ++i) pressF11();
        s.activate("picture");
        EXPECT_FALSE(s.followWindowFilter());  // nothing new since the page opened
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            if (i + 1 == c.steps.size()) {
                EXPECT_EQ(s.rows[0].label, c.row);
            }
            switch (c.steps[i]) {
            case 'F':
                pressF11();
                EXPECT_TRUE(s.followWindowFilter());
                EXPECT_FALSE(s.followWindowFilter());
                break;
            case 'R': s.activate("picture-filter"); break;
            case 'S': s.activate("save-picture"); break;
            case 'C': s.activate("back"); break;
            case 'E': s.dispatch(key(InputKey::Escape), ""); break;
            }
        }
        EXPECT_EQ(s.page, Page::Home);
        EXPECT_EQ(SdlWindow::pictureFilterSetting(), c.kept);
        EXPECT_EQ(readWindowPlacement(file).filter, c.kept);
        // Off the page F11 is the window's alone.
        pressF11();
        EXPECT_FALSE(s.followWindowFilter());
    }
}

TEST_F(SetupPicture, saveKeepsTheChoicesInWindowIniForTheNextPlay) {
    const std::string window = "fullscreen=1\nwidth=800\nheight=600\n";
    test::writeFileBytes(file, window);
    VornSetupScreen s = picturePage();
    EXPECT_EQ(s.rows[0].label, "Picture filter: off");
    s.activate("picture-filter");
    s.activate("picture-filter");
    s.activate("picture-shape");
    s.activate("controller");
    s.activate("save-picture");
    EXPECT_EQ(s.page, Page::Home);
    EXPECT_EQ(s.message, "Picture and controller saved.");

    // The same keys in the same file, with the window's own lines kept,
    // written whole: nothing is left beside it.
    WindowPlacement expected;
    expected.fullscreen = true;
    expected.width = 800;
    expected.height = 600;
    expected.aspect = PictureAspect::Square;
    expected.controller = true;
    expected.filter = PictureFilter::CrtPhosphor;
    EXPECT_EQ(test::readFileBytes(file), formatWindowPlacement(expected));
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(file.parent_path())) {
        names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"window.ini"});

    // The next Play remembers the file afresh and its frame loop reads it.
    placementMemory() = PlacementMemory{};
    SdlWindow::rememberPlacement(file);
    loadPlacementForFrameLoop();
    EXPECT_EQ(placementMemory().current, expected);

    // Saved again unchanged, the file is left alone.
    const auto written = fs::last_write_time(file);
    s.activate("picture");
    s.activate("save-picture");
    EXPECT_EQ(s.message, "Picture and controller saved.");
    EXPECT_EQ(fs::last_write_time(file), written);
}

TEST_F(SetupPicture, aFileThatCannotBeWrittenSaysSoAndKeepsThePage) {
    test::writeFileBytes(env.root() / "blocker", "not a folder");
    file = env.root() / "blocker" / "window.ini";
    SdlWindow::rememberPlacement(file);
    VornSetupScreen s = picturePage();
    s.activate("controller");
    std::string errors;
    {
        test::StreamCapture capture(std::cerr);
        s.activate("save-picture");
        errors = capture.text();
    }
    EXPECT_EQ(s.page, Page::Picture);
    EXPECT_EQ(s.message, "Cannot save window settings: " + file.string());
    EXPECT_EQ(errors, "Cannot save window settings: " + file.string() + "\n");
    // Nothing was kept: the settings in use are the file's.
    EXPECT_FALSE(SdlWindow::controllerSetting());
    EXPECT_EQ(s.rows[2].label, "Game controller: on");
}

}  // namespace
}  // namespace kestrin
