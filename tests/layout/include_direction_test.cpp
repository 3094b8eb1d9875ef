// Keeps the area graph true: every quoted #include in src/ and tests/ must
// name a header of the including file's own area or of an area below it, as
// src/CMakeLists.txt declares them with kestrin_area(). The checker works on
// text so that the tests can hand it a deliberately wrong tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The two maps are filled together, so an area found in folderArea is also a key of reachable.
// checkIncludes relies on that when it looks the area up with at(), which throws for an unknown
// key.
struct AreaGraph {
    std::map<std::string, std::string> folderArea;          // src folder -> area
    std::map<std::string, std::set<std::string>> reachable;  // area -> itself and every area below
};

// Splits at any whitespace, newlines included, so a call spread over several lines yields the same
// list as one written on a single line. Blank text gives an empty list.
std::vector<std::string> words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string w; in >> w;) {
        out.push_back(w);
    }
    return out;
}

// Reads the kestrin_area() calls (one or more lines each) of an areas list.
// A dependency that is not an area declared earlier is an imported target.
AreaGraph parseAreaGraph(const std::string& text) {
    AreaGraph graph;
    // Comments go before the pattern runs, so that a call or a parenthesis inside a comment cannot
    // be taken for a declaration.
    std::string uncommented;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        // Without a '#', find() returns npos and substr() keeps the whole line. The newline is put
        // back so that the last word of one line does not merge with the first of the next.
        uncommented += line.substr(0, line.find('#')) + "\n";
    }
    // The capture runs to the first closing parenthesis and may cross newlines, so an argument
    // cannot itself contain a parenthesis.
    static const std::regex call(R"(kestrin_area\(([^)]*)\))");
    for (auto it = std::sregex_iterator(uncommented.begin(), uncommented.end(), call);
         it != std::sregex_iterator(); ++it) {
        std::vector<std::string> args = words((*it)[1].str());
        if (args.empty()) {
            throw std::runtime_error("kestrin_area() without a name");
        }
        const std::string name = args[0];
        // A second declaration would replace the first one's reach at the end of the loop, so it
        // is refused here.
        if (graph.reachable.count(name)) {
            throw std::runtime_error("area declared twice: " + name);
        }
        std::vector<std::string> dirs;
        // The area is in its own set, which lets includes inside one area pass the same lookup as
        // includes of lower areas.
        std::set<std::string> reach{name};
        std::string section;
        for (std::size_t i = 1; i < args.size(); ++i) {
            // A keyword switches the section for the words after it. Until the first keyword the
            // section is empty, so a bare word after the name ends in the exception below.
            if (args[i] == "DIRS" || args[i] == "DEPS") {
                section = args[i];
            } else if (section == "DIRS") {
                dirs.push_back(args[i]);
            } else if (section == "DEPS") {
                // An area declared earlier already has its full set, so merging that one set is
                // enough for the transitive result. With mid holding {mid, low}, "top DEPS mid"
                // gives {top, mid, low} without any recursion.
                auto below = graph.reachable.find(args[i]);
                if (below != graph.reachable.end()) {
                    reach.insert(below->second.begin(), below->second.end());
                }
            } else {
                throw std::runtime_error("unexpected argument of area " + name + ": " + args[i]);
            }
        }
        // Without DIRS the area owns the folder of its own name. With DIRS it owns just the listed
        // folders: "mid DIRS m1 m2" does not create a folder entry "mid".
        if (dirs.empty()) {
            dirs.push_back(name);
        }
        for (const std::string& dir : dirs) {
            // emplace() leaves an existing entry alone and returns false in second, which is how a
            // folder that already has an owner is noticed.
            if (!graph.folderArea.emplace(dir, name).second) {
                throw std::runtime_error("folder " + dir + " belongs to two areas");
            }
        }
        // Stored after the whole call is read, so an area becomes visible as a dependency to the
        // calls that follow it.
        graph.reachable[name] = reach;
    }
    return graph;
}

// A path and its content, with no need for the file to exist. The path alone decides the area; the
// text is just searched for includes.
struct SourceFile {
    std::string path;  // relative to the checkout: src/<folder>/..., tests/<folder>/...
    std::string text;
};

// Folders of tests/support/ with no src/ folder of their own, and the area
// whose support library builds them (tests/support/CMakeLists.txt): the
// playable installation writes a whole game folder for the program's tests.
const std::map<std::string, std::string> kSupportOnlyFolders = {{"playable", "app"}};

// The area that builds a folder: a src/ folder, or under tests/support/ one of
// the support-only folders; "" for neither.
std::string folderArea(const AreaGraph& graph, const std::string& folder, bool inSupport) {
    auto it = graph.folderArea.find(folder);
    if (it != graph.folderArea.end()) {
        return it->second;
    }
    // The support-only table is consulted after the graph, and its answer counts only with
    // inSupport. "playable" therefore resolves to app under tests/support/ but to "" under src/.
    auto own = kSupportOnlyFolders.find(folder);
    return inSupport && own != kSupportOnlyFolders.end() ? own->second : std::string();
}

// The area a file belongs to, or "" for files outside every area (the layout
// test itself, bench/ programs handled by their name).
std::string areaOf(const AreaGraph& graph, const std::string& path) {
    std::vector<std::string> parts;
    for (const auto& part : fs::path(path)) {
        parts.push_back(part.string());
    }
    if (parts.size() >= 3 && parts[0] == "src") {
        return folderArea(graph, parts[1], false);
    }
    // This must come before the general tests/ branch, which would otherwise take "support" itself
    // for the folder name instead of the part after it.
    if (parts.size() >= 4 && parts[0] == "tests" && parts[1] == "support") {
        return folderArea(graph, parts[2], true);
    }
    if (parts.size() >= 3 && parts[0] == "tests") {
        return folderArea(graph, parts[1], false);
    }
    return {};
}

// One line per include that points at an area not below the file's own.
std::vector<std::string> checkIncludes(const AreaGraph& graph, const std::vector<SourceFile>& files) {
    // Matches the quoted form alone, with optional blanks around '#' and after "include".
    // Angle-bracket includes such as <SDL.h> do not match and are not judged.
    static const std::regex include(R"(^\s*#\s*include\s*"([^"]+)\")");
    std::vector<std::string> problems;
    for (const SourceFile& file : files) {
        const std::string area = areaOf(graph, file.path);
        // A file without an area is reported once and its includes are skipped: there is no set to
        // judge them by, and reachable.at("") would throw.
        if (area.empty()) {
            problems.push_back(file.path + ": no area builds this folder");
            continue;
        }
        const std::set<std::string>& allowed = graph.reachable.at(area);
        std::istringstream lines(file.text);
        int number = 0;
        for (std::string line; std::getline(lines, line);) {
            // Counted before the match, so lines without an include count too and the reported
            // number is the 1-based line in the file.
            ++number;
            std::smatch m;
            if (!std::regex_search(line, m, include)) {
                continue;
            }
            std::string target = m[1].str();
            const bool support = target.rfind("support/", 0) == 0;
            if (support) {
                // Drops the eight characters of "support/" so that the next part is the folder.
                // m[1] still holds the path as written, and the messages quote that.
                target = target.substr(8);
            }
            const auto slash = target.find('/');
            if (slash == std::string::npos) {
                continue;  // a header beside the including file
            }
            const std::string folder = target.substr(0, slash);
            // The support flag travels along, so "support/playable/game.h" finds app while
            // "playable/game.h" finds no owner.
            const std::string owner = folderArea(graph, folder, support);
            const std::string where = file.path + ":" + std::to_string(number) + ": ";
            if (owner.empty()) {
                problems.push_back(where + "includes \"" + m[1].str() + "\" from a folder no area builds");
            } else if (!allowed.count(owner)) {
                problems.push_back(where + "area " + area + " includes \"" + m[1].str() +
                                   "\" of area " + owner + ", which is not below it");
            }
        }
    }
    return problems;
}

// Throws on a file that cannot be opened; an empty result would look like a source file with no
// includes and pass the check unnoticed.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path.string());
    }
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The build must define KESTRIN_SOURCE_DIR as the checkout's path; the area list and the scanned
// trees are both located from it.
const fs::path kSource = KESTRIN_SOURCE_DIR;

AreaGraph projectGraph() {
    return parseAreaGraph(readFile(kSource / "src" / "CMakeLists.txt"));
}

// Gathers the real tree in the form checkIncludes takes, with paths relative to the checkout
// because areaOf reads the first parts as src or tests.
std::vector<SourceFile> projectFiles() {
    std::vector<SourceFile> files;
    for (const char* root : {"src", "tests"}) {
        for (const auto& entry : fs::recursive_directory_iterator(kSource / root)) {
            const fs::path& p = entry.path();
            const std::string ext = p.extension().string();
            if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp" && ext != ".c")) {
                continue;
            }
            // generic_string() writes forward slashes on every platform, which the two comparisons
            // below depend on.
            const std::string rel = fs::relative(p, kSource).generic_string();
            // The layout tests sit in a folder no area builds and would each be reported. The
            // program's main.cpp is exempt from the check as well.
            if (rel.rfind("tests/layout/", 0) == 0 || rel == "src/app/main.cpp") {
                continue;
            }
            files.push_back({rel, readFile(p)});
        }
    }
    // Directory iteration has no specified order; sorting by path keeps a failure report the same
    // from run to run.
    std::sort(files.begin(), files.end(),
              [](const SourceFile& a, const SourceFile& b) { return a.path < b.path; });
    return files;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines) {
        out += line + "\n";
    }
    return out;
}

TEST(IncludeDirection, everyIncludeOfTheTreePointsDown) {
    const AreaGraph graph = projectGraph();
    const std::vector<SourceFile> files = projectFiles();
    // Guards against an empty success: a wrong root or filter would leave few files, and checking
    // none of them finds no problem.
    ASSERT_GT(files.size(), 100u);
    EXPECT_EQ(joined(checkIncludes(graph, files)), "");
}

TEST(IncludeDirection, theProjectGraphPlacesEveryLayoutFolder) {
    const AreaGraph graph = projectGraph();
    const std::map<std::string, std::string> expected = {
        {"host", "host"},       {"common", "common"},   {"graphics", "graphics"}, {"image", "image"},
        {"input", "input"},     {"platform", "platform"}, {"data", "game"},       {"formats", "game"},
        {"model", "game"},      {"events", "game"},     {"rules", "game"},        {"view", "game"},
        {"ui", "ui"},           {"audio", "audio"},     {"flow", "flow"},         {"saves", "flow"},
        {"framework", "framework"}, {"app", "app"},     {"front", "app"}};
    // Compares the whole map, so adding, moving or removing a folder in the area list fails here
    // until the expected table is changed too.
    EXPECT_EQ(graph.folderArea, expected);
    // a few load-bearing directions
    EXPECT_TRUE(graph.reachable.at("app").count("host"));
    EXPECT_TRUE(graph.reachable.at("audio").count("platform"));
    EXPECT_FALSE(graph.reachable.at("platform").count("game"));
    EXPECT_FALSE(graph.reachable.at("game").count("ui"));
    EXPECT_FALSE(graph.reachable.at("ui").count("audio"));
}

TEST(IncludeDirection, anUpwardIncludeIsReportedWithFileAndLine) {
    const AreaGraph graph = projectGraph();
    const std::vector<SourceFile> files = {
        {"src/common/str.h", "// text\n#include \"common/util.h\"\n#include \"app/entry.h\"\n"},
        {"src/model/world.h", "#include \"flow/program_state.h\"\n"},
        {"tests/support/data/writer.h", "#include \"support/ui/dialogs.h\"\n"},
    };
    EXPECT_EQ(checkIncludes(graph, files),
              (std::vector<std::string>{
                  "src/common/str.h:3: area common includes \"app/entry.h\" of area app, which is not below it",
                  "src/model/world.h:1: area game includes \"flow/program_state.h\" of area flow, which is not below it",
                  "tests/support/data/writer.h:1: area game includes \"support/ui/dialogs.h\" of area ui, which is not below it",
              }));
}

TEST(IncludeDirection, includesInsideOneAreaAndDownwardPass) {
    const AreaGraph graph = projectGraph();
    // world.h and scene.h include each other and still pass, since the check compares areas and
    // both folders belong to game. "save_file.h" has no slash and counts as a neighbour.
    const std::vector<SourceFile> files = {
        {"src/model/world.h", "#include \"view/scene.h\"\n#include \"data/sprites.h\"\n#include \"common/str.h\"\n"},
        {"src/view/scene.h", "#include \"model/world.h\"\n#include \"input/input_action.h\"\n"},
        {"src/saves/save_file.cpp", "#include \"flow/journey.h\"\n#include \"save_file.h\"\n#include <SDL.h>\n"},
        {"tests/formats/x_test.cpp", "#include \"support/data/cc_archive_file.h\"\n#include \"support/host/scoped_env.h\"\n"},
    };
    EXPECT_EQ(joined(checkIncludes(graph, files)), "");
}

TEST(IncludeDirection, unknownFoldersAreReported) {
    const AreaGraph graph = projectGraph();
    const std::vector<SourceFile> files = {
        {"src/common/a.h", "#include \"engine/core.h\"\n"},
        {"src/engine/core.h", "\n"},
    };
    // The unknown folder shows up twice: as an include target, with a line number, and as the home
    // of a file, without one.
    EXPECT_EQ(checkIncludes(graph, files),
              (std::vector<std::string>{
                  "src/common/a.h:1: includes \"engine/core.h\" from a folder no area builds",
                  "src/engine/core.h: no area builds this folder",
              }));
}

TEST(IncludeDirection, theGraphReaderFollowsDependenciesTransitivelyAndRefusesDuplicates) {
    const AreaGraph graph = parseAreaGraph(
        "kestrin_area(low DEPS Threads::Threads)  # comment (with parentheses)\n"
        "kestrin_area(mid DIRS m1 m2\n"
        "             DEPS low ZLIB::ZLIB)\n"
        "kestrin_area(top DEPS mid)\n"
        "kestrin_area(side)\n");
    // Threads::Threads and ZLIB::ZLIB are missing from the set because they were not declared as
    // areas; low arrives through mid.
    EXPECT_EQ(graph.reachable.at("top"), (std::set<std::string>{"top", "mid", "low"}));
    EXPECT_EQ(graph.reachable.at("side"), (std::set<std::string>{"side"}));
    EXPECT_EQ(graph.folderArea.at("m2"), "mid");
    EXPECT_EQ(graph.folderArea.count("mid"), 0u);
    EXPECT_THROW(parseAreaGraph("kestrin_area(a)\nkestrin_area(a)\n"), std::runtime_error);
    EXPECT_THROW(parseAreaGraph("kestrin_area(a DIRS x)\nkestrin_area(b DIRS x)\n"), std::runtime_error);
}

TEST(IncludeDirection, thePlayableInstallationIsSupportOfTheProgramsArea) {
    const AreaGraph graph = projectGraph();
    const std::vector<SourceFile> files = {
        {"tests/support/playable/game.cpp", "#include \"support/app/session_installation.h\"\n"},
        {"tests/app/play_test.cpp", "#include \"support/playable/game.h\"\n"},
        {"tests/support/ui/pages.cpp", "#include \"support/playable/game.h\"\n"},
        {"src/app/entry.cpp", "#include \"playable/game.h\"\n"},
    };
    // The first two files pass because playable counts as app. The third fails as ui does not
    // reach app, and the fourth because the folder is unknown without the "support/" prefix.
    EXPECT_EQ(checkIncludes(graph, files),
              (std::vector<std::string>{
                  "tests/support/ui/pages.cpp:1: area ui includes \"support/playable/game.h\" of area app, which is not below it",
                  "src/app/entry.cpp:1: includes \"playable/game.h\" from a folder no area builds",
              }));
}

}  // namespace
