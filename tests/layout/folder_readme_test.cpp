// Keeps each area's README a map of its folder: every source file under
// src/<area>/ (its subfolders too) is named by its stem in src/<area>/README.md,
// so a newcomer finds what each file is for. Works on text, so that a test can
// hand it a README that leaves a file out.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

bool wordCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Whether `text` holds `word` with no letter, digit or underscore on either
// side ("frame_handler" in "- frame_handler: ...", not "handler" in it).
bool namesWord(const std::string& text, const std::string& word) {
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
        const bool before = at > 0 && wordCharacter(text[at - 1]);
        const std::size_t end = at + word.size();
        const bool after = end < text.size() && wordCharacter(text[end]);
        if (!before && !after) return true;
    }
    return false;
}

// The stems of `files` that `readme` does not name, each once, sorted.
std::vector<std::string> unnamedStems(const std::string& readme, const std::vector<std::string>& files) {
    std::set<std::string> missing;
    for (const std::string& file : files) {
        const std::string stem = fs::path(file).stem().string();
        if (!namesWord(readme, stem)) missing.insert(stem);
    }
    return {missing.begin(), missing.end()};
}

std::string readText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(FolderReadme, aStemIsNamedOnlyAsAWordOfItsOwn) {
    const std::string readme = "- frame_handler: the session's cells\n- session_run.cpp: one play session\n";
    EXPECT_EQ(unnamedStems(readme, {"frame_handler.cpp", "frame_handler.h", "session_run.cpp"}),
              std::vector<std::string>{});
    EXPECT_EQ(unnamedStems(readme, {"handler.cpp", "sessions.h", "frame_handler2.cpp", "run.cpp"}),
              (std::vector<std::string>{"frame_handler2", "handler", "run", "sessions"}));
}

TEST(FolderReadme, everyAreasReadmeNamesEachOfItsFiles) {
    const fs::path source = fs::path(KESTRIN_SOURCE_DIR) / "src";
    std::size_t areas = 0;
    for (const fs::directory_entry& area : fs::directory_iterator(source)) {
        if (!area.is_directory()) continue;
        ++areas;
        const fs::path readme = area.path() / "README.md";
        ASSERT_TRUE(fs::is_regular_file(readme)) << readme;
        std::vector<std::string> files;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(area.path())) {
            if (entry.is_regular_file() && entry.path().filename() != "README.md") {
                files.push_back(entry.path().filename().string());
            }
        }
        const std::vector<std::string> missing = unnamedStems(readText(readme), files);
        std::string listed;
        for (const std::string& stem : missing) listed += " " + stem;
        EXPECT_TRUE(missing.empty()) << readme << " names none of:" << listed;
    }
    EXPECT_GT(areas, 10u);
}

}  // namespace
