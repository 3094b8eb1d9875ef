// Window settings file (what it takes as damaged, the modes it writes),
// placement memory and picture geometry.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <iostream>
#include <sstream>

#include "platform/sdl_window.h"
#include "platform/window_placement.h"
#include "support/host/odd_files.h"
#include "support/host/scoped_env.h"
#include "support/host/stream_capture.h"

namespace kestrin {
namespace {

namespace fs = std::filesystem;
using test::PlayerEnvironment;
using test::readFileBytes;
using test::TempFolder;
using test::writeFileBytes;

// Takes the six settings in one fixed order, so an expected value fits on one line. A width and
// height of 0, 0 stand for "no size stored", the same as a default placement.
WindowPlacement make(bool fullscreen, int w, int h, PictureAspect aspect, bool controller, PictureFilter filter) {
    WindowPlacement p;
    p.fullscreen = fullscreen;
    p.width = w;
    p.height = h;
    p.aspect = aspect;
    p.controller = controller;
    p.filter = filter;
    return p;
}

// Each entry pairs a whole file text with the placement it must give. A bad line costs at most its
// own setting, and for the size the pair, while the good lines around it still count.
TEST(WindowPlacementFile, parsesLenientlyLineByLine) {
    // The cases expect 4:3, controller off, filter off, windowed and no size wherever the text
    // says nothing usable, and this default object stands for all of that at once.
    const WindowPlacement defaults;
    // Repeated keys do not all behave alike. For width and filter the last line decides even when
    // it is bad: 800 then -5 leaves no size, and crt-vga then bogus gives off. For fullscreen a
    // bad later line is passed over, so 1 then x stays on. Sizes are accepted up to 32768 and
    // refused from 32769. Keys and values are case-sensitive, while blanks around either and a
    // trailing carriage return are dropped.
    const struct {
        const char* text;
        WindowPlacement expected;
    } cases[] = {
        {"", defaults},
        {"width=800\n", defaults},  // no height: neither size
        {"width=800\nheight=600", make(false, 800, 600, PictureAspect::FourByThree, false, PictureFilter::Off)},
        {"width=800\nheight=600\nwidth=-5\n", defaults},  // the last width line decides
        {"width=-5\nwidth=640\nheight=480\n", make(false, 640, 480, PictureAspect::FourByThree, false, PictureFilter::Off)},
        {"width=32769\nheight=600\n", defaults},
        {"width=32768\nheight=1\n", make(false, 32768, 1, PictureAspect::FourByThree, false, PictureFilter::Off)},
        {"width=0800\nheight=+600\n", defaults},
        {"fullscreen=2\n", defaults},
        {"fullscreen=yes\n", defaults},
        {"fullscreen=1\nfullscreen=x\n", make(true, 0, 0, PictureAspect::FourByThree, false, PictureFilter::Off)},
        {"  fullscreen =\t1  \r\n", make(true, 0, 0, PictureAspect::FourByThree, false, PictureFilter::Off)},
        {"fullscreen=99999999999999999999\n", defaults},
        {"aspect=Square\n", defaults},
        {"aspect=square\n", make(false, 0, 0, PictureAspect::Square, false, PictureFilter::Off)},
        {"controller=ON\n", defaults},
        {"controller=on\n", make(false, 0, 0, PictureAspect::FourByThree, true, PictureFilter::Off)},
        {"filter=CRT-VGA\n", defaults},
        {"filter=crt-phosphor\n", make(false, 0, 0, PictureAspect::FourByThree, false, PictureFilter::CrtPhosphor)},
        {"filter=crt-vga\nfilter=bogus\n", defaults},
        {"# fullscreen=1\nFullscreen=1\nnoequals\nother=1\n", defaults},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parseWindowPlacement(c.text), c.expected) << c.text;
    }
}

TEST(WindowPlacementFile, formatsExactText) {
    // Compares the whole text, comment lines and key order included, so any change to the wording
    // or order of the written file has to be made here as well.
    EXPECT_EQ(formatWindowPlacement(make(true, 1280, 960, PictureAspect::Square, true, PictureFilter::CrtVga)),
              "# Kestrin window settings. Alt+Enter toggles fullscreen.\n"
              "# Picture shape: aspect=4:3 (default) or aspect=square.\n"
              "aspect=square\n"
              "# Game controller: controller=off (default) or controller=on.\n"
              "controller=on\n"
              "# Picture filter, F11 switches it: filter=off (default), crt-vga or crt-phosphor.\n"
              "filter=crt-vga\n"
              "fullscreen=1\n"
              "width=1280\n"
              "height=960\n");
    // Two values the writer cannot store as they are: a width without a height, and a filter
    // number outside the enum.
    const std::string noSize = formatWindowPlacement(
        make(false, 800, 0, PictureAspect::FourByThree, false, static_cast<PictureFilter>(9)));
    // The unknown filter 9 is written as off, so the file holds only names the parser accepts. The
    // width of 800 is dropped along with its missing height, matching the parser, which takes both
    // sizes or neither.
    EXPECT_NE(noSize.find("aspect=4:3\n"), std::string::npos);
    EXPECT_NE(noSize.find("filter=off\nfullscreen=0\n"), std::string::npos);
    EXPECT_EQ(noSize.find("width="), std::string::npos);
}

TEST(WindowPlacementFile, roundTripsByteForByteThroughTheFile) {
    TempFolder temp;
    // The test never creates the Kestrin folder, so the first write has to make it.
    const fs::path file = temp.path() / "Kestrin" / "window.ini";
    for (const WindowPlacement& p : {make(true, 1280, 960, PictureAspect::Square, true, PictureFilter::CrtPhosphor),
                                     make(false, 0, 0, PictureAspect::FourByThree, false, PictureFilter::Off)}) {
        ASSERT_TRUE(writeWindowPlacement(file, p));
        const std::string bytes = readFileBytes(file);
        EXPECT_EQ(readWindowPlacement(file), p);
        // Writes back what was just read. Equal bytes after this show that neither reading nor
        // writing loses or reorders a setting, with a stored size and without one.
        ASSERT_TRUE(writeWindowPlacement(file, readWindowPlacement(file)));
        EXPECT_EQ(readFileBytes(file), bytes);
    }
    // After four writes the folder must hold window.ini alone; a temporary file left behind would
    // raise the count.
    int count = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(file.parent_path())) ++count;
    EXPECT_EQ(count, 1);
    // A file that does not exist is no error for the reader: it gives the defaults.
    EXPECT_EQ(readWindowPlacement(temp.path() / "missing.ini"), WindowPlacement{});
}

TEST(WindowPlacementFile, leftoverTemporaryDoesNotBlockAndFailuresReportFalse) {
    TempFolder temp;
    const fs::path file = temp.path() / "window.ini";
    // Plants a half-written file under a temporary name carrying this process's own id, as an
    // earlier process with the same id could have left it. The save must still succeed, and the
    // read after it must see the new settings, not "half".
    writeFileBytes(temp.path() / ("window.ini.tmp-" + std::to_string(getpid()) + "-0"), "half");
    EXPECT_TRUE(writeWindowPlacement(file, make(true, 0, 0, PictureAspect::Square, false, PictureFilter::Off)));
    EXPECT_TRUE(readWindowPlacement(file).fullscreen);
    // A regular file stands where the parent folder would have to be, so the folder cannot be made
    // and the write has to report false.
    writeFileBytes(temp.path() / "blocker", "x");
    EXPECT_FALSE(writeWindowPlacement(temp.path() / "blocker" / "window.ini", WindowPlacement{}));
}

// Anything but a regular file of a few lines gives the defaults at once and
// one line saying why; the next save writes a file of its own in its place
// (a link is replaced, never written through), private whatever the umask.
TEST(WindowPlacementFile, aFileThatIsNoneOfTheWritersGivesTheDefaultsAndALine) {
    TempFolder temp;
    int kind = 0;
    for (const test::OddFileKind& odd : test::oddFileKinds()) {
        SCOPED_TRACE(odd.name);
        // Each kind gets a numbered folder of its own, counted from 1, so what one kind leaves
        // behind cannot affect the next.
        const fs::path file = temp.path() / std::to_string(++kind) / "window.ini";
        test::makeOddFile(file, odd.kind);
        // Starts after the odd file is made and ends with the loop pass, so the text compared
        // below comes from this kind alone. The comparison is exact: a second line or a missing
        // one fails it.
        test::StreamCapture err(std::cerr);
        EXPECT_EQ(readWindowPlacement(file), WindowPlacement{});
        EXPECT_EQ(err.text(), "Window settings ignored, the defaults apply: " + file.string() + " " +
                                  test::oddFileFault(odd.kind, 65536) + "\n");
        // A folder in the file's place is only tested for reading; the save that replaces the odd
        // file is not tried on it.
        if (odd.kind == test::OddFile::Folder) continue;
        // With a umask of 0 the system strips no permission bits, so the 0600 expected below can
        // only come from the writer itself.
        const test::ScopedUmask open(0);
        ASSERT_TRUE(writeWindowPlacement(file, make(true, 640, 480, PictureAspect::Square, true, PictureFilter::Off)));
        EXPECT_EQ(test::modeOf(file), 0600u);
        EXPECT_TRUE(readWindowPlacement(file).fullscreen);
    }
    // Relies on the order of oddFileKinds(): folder 5 belongs to its fifth entry. If that list is
    // reordered, this number has to follow, or the check passes without testing anything.
    EXPECT_FALSE(fs::exists(temp.path() / "5" / "nothing-here"));
    // The umask set inside the loop ended with each pass, so it is set again here. Both new folder
    // levels must come out as 0700, not just the innermost one.
    const test::ScopedUmask open(0);
    ASSERT_TRUE(writeWindowPlacement(temp.path() / "new" / "Kestrin" / "window.ini", WindowPlacement{}));
    EXPECT_EQ(test::modeOf(temp.path() / "new"), 0700u);
    EXPECT_EQ(test::modeOf(temp.path() / "new" / "Kestrin"), 0700u);
}

TEST(WindowPlacementFile, livesInTheUserFolder) {
    PlayerEnvironment env;
    // Pointing KESTRIN_PLAYER_DIR elsewhere must not move the settings file: it is still expected
    // in the user folder.
    env.env().set("KESTRIN_PLAYER_DIR", (env.root() / "elsewhere").string());
    EXPECT_EQ(windowPlacementFile(), env.userFolder() / "window.ini");
    // With neither XDG_DATA_HOME nor HOME there is no user folder to build on, and the answer is
    // no path at all, not a relative one.
    env.env().set("XDG_DATA_HOME", std::nullopt);
    env.env().set("HOME", std::nullopt);
    EXPECT_EQ(windowPlacementFile(), std::nullopt);
}

TEST(PictureFilterNames, namesLabelsAndCycle) {
    EXPECT_STREQ(pictureFilterName(PictureFilter::CrtPhosphor), "crt-phosphor");
    EXPECT_STREQ(pictureFilterLabel(PictureFilter::CrtVga), "CRT VGA");
    // Values outside the enum must be harmless: the label falls back to "off", and the step from
    // an unknown filter, 7 below, leads to Off instead of counting on from it.
    EXPECT_STREQ(pictureFilterLabel(static_cast<PictureFilter>(-1)), "off");
    EXPECT_EQ(nextPictureFilter(PictureFilter::Off), PictureFilter::CrtVga);
    EXPECT_EQ(nextPictureFilter(PictureFilter::CrtVga), PictureFilter::CrtPhosphor);
    EXPECT_EQ(nextPictureFilter(PictureFilter::CrtPhosphor), PictureFilter::Off);
    EXPECT_EQ(nextPictureFilter(static_cast<PictureFilter>(7)), PictureFilter::Off);
}

// placementMemory() hands out one object shared by the whole process. It is reset before and after
// each test, so a remembered file or a loaded mark neither reaches these tests from outside nor
// leaks out of them.
class PlacementMemoryTest : public ::testing::Test {
protected:
    void SetUp() override { placementMemory() = PlacementMemory{}; }
    void TearDown() override { placementMemory() = PlacementMemory{}; }
};

TEST_F(PlacementMemoryTest, loadsOnceAndSavesOnlyChanges) {
    TempFolder temp;
    const fs::path file = temp.path() / "window.ini";
    writeFileBytes(file, "aspect=square\ncontroller=on\n");
    PlacementMemory& memory = placementMemory();
    // Setting the file by hand leaves loaded at false, which is what makes the next load due.
    memory.file = file;
    loadPlacementWhenDue();
    EXPECT_TRUE(memory.loaded);
    EXPECT_EQ(memory.current.aspect, PictureAspect::Square);
    // Loading also sets lastWritten, the value savePlacement() compares with to decide whether
    // there is anything to write.
    EXPECT_EQ(memory.lastWritten, memory.current);

    // An unchanged save counts as success. The bytes prove that nothing was written, since the
    // writer's own text would carry comment lines and the other keys.
    EXPECT_TRUE(savePlacement());  // unchanged: the hand-written file stays
    EXPECT_EQ(readFileBytes(file), "aspect=square\ncontroller=on\n");

    writeFileBytes(file, "aspect=4:3\n");
    loadPlacementWhenDue();  // already loaded: not read again
    EXPECT_EQ(memory.current.aspect, PictureAspect::Square);

    // Now current differs from lastWritten, so the save writes the file and brings lastWritten
    // level again. The aspect=4:3 put on disk meanwhile is overwritten with square from memory.
    memory.current.filter = PictureFilter::CrtVga;
    EXPECT_TRUE(savePlacement());
    EXPECT_EQ(readWindowPlacement(file), memory.current);
    EXPECT_EQ(memory.lastWritten, memory.current);
}

TEST_F(PlacementMemoryTest, failedSaveReportsThePathAndKeepsLastWritten) {
    TempFolder temp;
    writeFileBytes(temp.path() / "blocker", "x");
    PlacementMemory& memory = placementMemory();
    memory.file = temp.path() / "blocker" / "window.ini";
    // Marked as loaded by hand, with lastWritten still at the defaults, so fullscreen alone is an
    // unsaved change and the save has to try the unwritable path.
    memory.loaded = true;
    memory.current.fullscreen = true;
    std::ostringstream err;
    std::streambuf* old = std::cerr.rdbuf(err.rdbuf());
    const bool saved = savePlacement();
    // Put back before the checks, because cerr must not keep pointing into err once that local
    // stream is gone.
    std::cerr.rdbuf(old);
    EXPECT_FALSE(saved);
    EXPECT_EQ(err.str(), "Cannot save window settings: " + memory.file->string() + "\n");
    // lastWritten stays behind after a failure, so current still counts as changed and a later
    // save tries again.
    EXPECT_FALSE(memory.lastWritten.fullscreen);
}

TEST_F(PlacementMemoryTest, noFileMeansNothingHappens) {
    placementMemory().current.fullscreen = true;
    // Without a file this load does nothing and leaves loaded at false, unlike
    // loadPlacementForFrameLoop(), which marks it in the same situation.
    loadPlacementWhenDue();
    EXPECT_FALSE(savePlacement());  // nothing could keep it
    EXPECT_FALSE(placementMemory().loaded);
    EXPECT_FALSE(placementMemory().lastWritten.fullscreen);
}

TEST_F(PlacementMemoryTest, frameLoopLoadMarksLoadedWithOrWithoutAFile) {
    PlacementMemory& memory = placementMemory();
    TempFolder temp;
    const fs::path missing = temp.path() / "window.ini";
    const struct {
        const char* name;
        std::optional<fs::path> file;
    } cases[] = {{"no file", std::nullopt}, {"file missing on disk", missing}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        memory = PlacementMemory{};
        SdlWindow::rememberPlacement(c.file);
        // Set before the load on purpose. With a file remembered, the load replaces this true by
        // the file's or the default value; without one, nothing replaces it.
        SdlWindow::useControllerSetting(true);
        loadPlacementForFrameLoop();
        EXPECT_TRUE(memory.loaded);
        // A missing file reads as the defaults; without a file the settings
        // already held stay.
        const bool controller = !c.file.has_value();
        EXPECT_EQ(memory.current.controller, controller);
        // Loaded: a file that appears later is not read by the queries.
        writeFileBytes(missing, "controller=on\nfilter=crt-vga\n");
        EXPECT_EQ(SdlWindow::pictureFilterSetting(), PictureFilter::Off);
        EXPECT_EQ(SdlWindow::controllerSetting(), controller);
        // Both cases share this path. If the file stayed, the second case would find controller=on
        // and no longer test a missing file.
        fs::remove(missing);
    }
}

TEST_F(PlacementMemoryTest, settingsOperationsOfTheWindow) {
    TempFolder temp;
    const fs::path file = temp.path() / "window.ini";
    writeFileBytes(file, "aspect=square\nfilter=crt-phosphor\ncontroller=on\nfullscreen=1\n");
    PlacementMemory& memory = placementMemory();

    // The aspect setting takes shape and filter only, and does not count as
    // loading the file.
    SdlWindow::useAspectSetting(file);
    // The file also says controller=on and fullscreen=1, but neither may show up here.
    EXPECT_EQ(memory.current, make(false, 0, 0, PictureAspect::Square, false, PictureFilter::CrtPhosphor));
    EXPECT_FALSE(memory.loaded);
    SdlWindow::useAspectSetting(std::nullopt);
    EXPECT_EQ(memory.current, WindowPlacement{});

    // Asking for a setting loads the remembered file once.
    SdlWindow::rememberPlacement(file);
    EXPECT_EQ(memory.file, file);
    // This query is what triggers the load. It brings in all settings, fullscreen included, and
    // the later queries answer from memory.
    EXPECT_TRUE(SdlWindow::controllerSetting());
    EXPECT_TRUE(memory.loaded);
    EXPECT_EQ(memory.lastWritten, memory.current);
    EXPECT_TRUE(memory.current.fullscreen);
    EXPECT_EQ(SdlWindow::pictureAspectSetting(), PictureAspect::Square);
    SdlWindow::useControllerSetting(false);
    SdlWindow::usePictureFilter(PictureFilter::CrtVga);
    SdlWindow::usePictureAspect(PictureAspect::FourByThree);
    EXPECT_FALSE(SdlWindow::controllerSetting());
    EXPECT_EQ(SdlWindow::pictureFilterSetting(), PictureFilter::CrtVga);
    EXPECT_EQ(SdlWindow::pictureAspectSetting(), PictureAspect::FourByThree);
    // The three setters changed memory only; this save puts them on disk. Fullscreen stays 1 in
    // the file because it was loaded earlier and not touched since.
    EXPECT_TRUE(savePlacement());
    EXPECT_EQ(readWindowPlacement(file), memory.current);
    EXPECT_EQ(readWindowPlacement(file), make(true, 0, 0, PictureAspect::FourByThree, false, PictureFilter::CrtVga));

    // Remembering again re-arms loading: a changed file is read anew.
    writeFileBytes(file, "filter=off\n");
    // The file on disk already says off, but the loaded mark still holds, so the answer comes from
    // memory until the file is remembered again.
    EXPECT_EQ(SdlWindow::pictureFilterSetting(), PictureFilter::CrtVga);
    SdlWindow::rememberPlacement(file);
    EXPECT_FALSE(memory.loaded);
    EXPECT_EQ(SdlWindow::pictureFilterSetting(), PictureFilter::Off);

    // Without a file the settings are what was set, and nothing is saved.
    SdlWindow::rememberPlacement(std::nullopt);
    SdlWindow::useControllerSetting(true);
    EXPECT_TRUE(SdlWindow::controllerSetting());
    EXPECT_EQ(memory.file, std::nullopt);
}

TEST_F(PlacementMemoryTest, recordsTheWindowSizeOnly) {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_Window* window = SDL_CreateWindow("size", 0, 0, 700, 450, SDL_WINDOW_HIDDEN);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    placementMemory().current.aspect = PictureAspect::Square;
    // Must run while the window exists, as the size is asked from it. Only width and height may
    // change; the Square set just before has to survive.
    recordWindowedSize(window);
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    EXPECT_EQ(placementMemory().current, make(false, 700, 450, PictureAspect::Square, false, PictureFilter::Off));
}

TEST(PictureGeometry, pictureRectangles) {
    // For 4:3 the largest fitting shape is centred: 800 high gives 800*4/3 = 1066 wide, and
    // (1280-1066)/2 = 107 on the left. Square uses whole multiples of the 320 by 200 frame: 700 by
    // 450 fits it twice, leaving 30 and 25 around 640 by 400. The multiple never drops below 1, so
    // a 200 by 100 window gets negative offsets and shows the middle of the picture.
    const struct {
        int outW, outH;
        PictureAspect aspect;
        PictureRect rect;
    } cases[] = {
        {1280, 800, PictureAspect::FourByThree, {107, 0, 1066, 800}},
        {1280, 1024, PictureAspect::FourByThree, {0, 32, 1280, 960}},
        {700, 450, PictureAspect::Square, {30, 25, 640, 400}},
        {500, 300, PictureAspect::Square, {90, 50, 320, 200}},
        {200, 100, PictureAspect::Square, {-60, -50, 320, 200}},  // larger than the window
        {0, 300, PictureAspect::Square, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pictureRect(c.outW, c.outH, 320, 200, c.aspect), c.rect) << c.outW << "x" << c.outH;
    }
    // A frame without width has no shape to scale, so the rectangle is empty.
    EXPECT_EQ(pictureRect(640, 480, 0, 200, PictureAspect::FourByThree), PictureRect{});
}

TEST(PictureGeometry, windowSizes) {
    EXPECT_EQ(initialWindowScale(1920, 1080, 320, 200), 4);  // 1728/320 = 5, 972/200 = 4
    // Nine tenths of 100 holds no whole frame, yet the scale stays at 1. The unusable inputs
    // below, a negative screen width and a zero frame width, give 1 too.
    EXPECT_EQ(initialWindowScale(100, 100, 320, 200), 1);
    EXPECT_EQ(initialWindowScale(-5, 1080, 320, 200), 1);
    EXPECT_EQ(initialWindowScale(1920, 1080, 0, 200), 1);

    const WindowPlacement none;
    // Without a stored size, 4:3 takes nine tenths of the usable area: 1040 gives 936 high, and
    // 936*4/3 = 1248 wide, which fits within 1728.
    EXPECT_EQ(windowedSize(none, 1920, 1040, 320, 200), std::make_pair(1248, 936));
    EXPECT_EQ(windowedSize(none, -1, -1, 320, 200), std::make_pair(320, 240));  // u = frameW/4
    WindowPlacement stored = make(false, 1000, 700, PictureAspect::FourByThree, false, PictureFilter::Off);
    EXPECT_EQ(windowedSize(stored, 1920, 1040, 320, 200), std::make_pair(1000, 700));
    // The smallest height accepted for 4:3 is 320*3/4 = 240, so 239 discards the whole stored
    // size, width included, and the computed one applies.
    stored.height = 239;  // below three quarters of the frame width
    EXPECT_EQ(windowedSize(stored, 1920, 1040, 320, 200), std::make_pair(1248, 936));
    stored.height = 1100;  // does not fit
    EXPECT_EQ(windowedSize(stored, 1920, 1040, 320, 200), std::make_pair(1248, 936));

    WindowPlacement square = make(false, 700, 450, PictureAspect::Square, false, PictureFilter::Off);
    EXPECT_EQ(windowedSize(square, 1920, 1040, 320, 200), std::make_pair(700, 450));
    // Square needs the full frame height of 200, so 199 is refused. The fallback is a whole
    // multiple: 1728/320 = 5 and 936/200 = 4, the smaller gives 1280 by 800.
    square.height = 199;
    EXPECT_EQ(windowedSize(square, 1920, 1040, 320, 200), std::make_pair(1280, 800));
}

TEST(PictureGeometry, prescale) {
    // The factor is rounded up per axis and the larger one taken: 1066/320 gives 4 and 800/200
    // gives 4. The last two arguments limit the scaled width and height, with 0 for no limit:
    // 1024/320 allows only 3, and 500/200 only 2. A result of 0 means no prescaling is possible.
    EXPECT_EQ(picturePrescale({107, 0, 1066, 800}, 320, 200, 0, 0), 4);
    EXPECT_EQ(picturePrescale({0, 0, 320, 200}, 320, 200, 0, 0), 1);
    EXPECT_EQ(picturePrescale({0, 0, 100, 50}, 320, 200, 0, 0), 1);
    EXPECT_EQ(picturePrescale({107, 0, 1066, 800}, 320, 200, 1024, 0), 3);
    EXPECT_EQ(picturePrescale({107, 0, 1066, 800}, 320, 200, 0, 500), 2);
    EXPECT_EQ(picturePrescale({107, 0, 1066, 800}, 320, 200, 256, 0), 0);  // limit below the frame
    EXPECT_EQ(picturePrescale({0, 0, 0, 800}, 320, 200, 0, 0), 0);
    // Rounding up must not wrap near the int limit.
    EXPECT_EQ(picturePrescale({0, 0, 2147483647, 1}, 1, 1, 0, 0), 2147483647);
    // The height decides here: 2147483647/200 rounds up to 10737419, while the width needs only
    // 6710887.
    EXPECT_EQ(picturePrescale({0, 0, 2147483647, 2147483647}, 320, 200, 0, 0), 10737419);
}

TEST(PictureGeometry, windowToFrameEdgesAndHighDensity) {
    // 4:3 picture at x 107 of a 1280 by 800 window.
    EXPECT_EQ(windowToFrame(107, 0, 1280, 800, 1280, 800, 320, 200, PictureAspect::FourByThree),
              (FramePoint{0, 0}));
    EXPECT_EQ(windowToFrame(106, 0, 1280, 800, 1280, 800, 320, 200, PictureAspect::FourByThree), std::nullopt);
    // The picture covers x from 107 up to but not including 107+1066 = 1173, so 1172 is its last
    // column: 1065*320/1066 rounds down to 319. One step further is outside.
    EXPECT_EQ(windowToFrame(1172, 799, 1280, 800, 1280, 800, 320, 200, PictureAspect::FourByThree),
              (FramePoint{319, 199}));
    EXPECT_EQ(windowToFrame(1173, 0, 1280, 800, 1280, 800, 320, 200, PictureAspect::FourByThree), std::nullopt);
    EXPECT_EQ(windowToFrame(-1, 0, 1280, 800, 1280, 800, 320, 200, PictureAspect::FourByThree), std::nullopt);
    EXPECT_EQ(windowToFrame(0, 800, 1280, 800, 1280, 800, 320, 200, PictureAspect::FourByThree), std::nullopt);
    // Window coordinates half the output pixels: 640 by 400 window, 1280 by 800 output.
    EXPECT_EQ(windowToFrame(54, 0, 640, 400, 1280, 800, 320, 200, PictureAspect::FourByThree),
              (FramePoint{0, 0}));
    // Window x 586 is output x 1172, again the last column, and y 399 is output 798, which lands
    // in frame row 199.
    EXPECT_EQ(windowToFrame(586, 399, 640, 400, 1280, 800, 320, 200, PictureAspect::FourByThree),
              (FramePoint{319, 199}));
}

// Checks the two mappings against each other: the window point given for a frame pixel must map
// back to exactly that pixel, for all 64000 pixels in both shapes.
TEST(PictureGeometry, frameToWindowReachesEveryPixelWhenThePictureIsLargeEnough) {
    for (PictureAspect aspect : {PictureAspect::FourByThree, PictureAspect::Square}) {
        for (int fy = 0; fy < 200; ++fy) {
            for (int fx = 0; fx < 320; ++fx) {
                const auto point = frameToWindow(fx, fy, 640, 400, 1280, 800, 320, 200, aspect);
                ASSERT_TRUE(point.has_value()) << fx << "," << fy;
                EXPECT_EQ(windowToFrame(point->x, point->y, 640, 400, 1280, 800, 320, 200, aspect),
                          (FramePoint{fx, fy}));
            }
        }
    }
    // Here the 4:3 picture is only 200*4/3 = 266 wide for 320 frame columns. At least 54 columns
    // have no window position of their own, and those must give no point, not a neighbour's.
    int missing = 0;
    for (int fx = 0; fx < 320; ++fx) {
        if (!frameToWindow(fx, 100, 320, 200, 320, 200, 320, 200, PictureAspect::FourByThree)) ++missing;
    }
    EXPECT_GT(missing, 0);
    // Frame columns end at 319, so 320 has no place in the window; nor has any pixel when the
    // window has no width.
    EXPECT_EQ(frameToWindow(320, 0, 640, 400, 1280, 800, 320, 200, PictureAspect::FourByThree), std::nullopt);
    EXPECT_EQ(frameToWindow(0, 0, 0, 400, 1280, 800, 320, 200, PictureAspect::FourByThree), std::nullopt);
}

TEST(PictureGeometry, frameToWindowOnVeryLargeWindows) {
    // Products of window size and picture width pass 2^31 here.
    const int sizes[][4] = {{8000, 6000, 16000, 12000}, {32768, 24576, 32768, 24576}};
    for (const auto& s : sizes) {
        // Both corners, the middle, and an off-centre point near the right edge, so rounding is
        // tried at small and large coordinates alike.
        for (const auto& f : {FramePoint{0, 0}, FramePoint{319, 199}, FramePoint{160, 100}, FramePoint{317, 3}}) {
            const auto point = frameToWindow(f.x, f.y, s[0], s[1], s[2], s[3], 320, 200, PictureAspect::FourByThree);
            ASSERT_TRUE(point.has_value()) << s[0] << " " << f.x << "," << f.y;
            EXPECT_EQ(windowToFrame(point->x, point->y, s[0], s[1], s[2], s[3], 320, 200, PictureAspect::FourByThree),
                      f);
        }
    }
}

}  // namespace
}  // namespace kestrin
