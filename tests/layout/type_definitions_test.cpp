// One name, one type: a class or struct at namespace scope must be defined in
// exactly one file of src/. Two definitions of one name in one namespace
// break the one-definition rule silently; the linker keeps whichever copy it
// meets first and equal-looking values compare unequal at run time.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Namespace-scope definitions start at the line's first column in this
// project (namespaces are not indented); forward declarations end in ';'.
// Types inside an anonymous namespace belong to their file and are skipped.
std::vector<std::string> definedTypes(const std::string& text) {
    static const std::regex definition(R"(^(?:struct|class) ([A-Za-z_][A-Za-z0-9_]*)\b(?!::)(?![^;]*;).*$)");
    std::vector<std::string> names;
    std::istringstream lines(text);
    std::string line;
    bool fileLocal = false;
    while (std::getline(lines, line)) {
        if (line == "namespace {") {
            fileLocal = true;
        } else if (fileLocal && line.rfind("}  // namespace", 0) == 0) {
            fileLocal = false;
        }
        std::smatch match;
        if (!fileLocal && std::regex_match(line, match, definition)) {
            names.push_back(match[1].str());
        }
    }
    return names;
}

// name -> files defining it, for the names defined in more than one file.
std::map<std::string, std::set<std::string>> repeatedDefinitions(
    const std::vector<std::pair<std::string, std::string>>& files) {
    std::map<std::string, std::set<std::string>> where;
    for (const auto& [path, text] : files) {
        for (const std::string& name : definedTypes(text)) {
            where[name].insert(path);
        }
    }
    std::erase_if(where, [](const auto& entry) { return entry.second.size() < 2; });
    return where;
}

std::vector<std::pair<std::string, std::string>> sourceTree() {
    const fs::path root = fs::path(KESTRIN_SOURCE_DIR) / "src";
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string ext = entry.path().extension().string();
        if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp")) {
            continue;
        }
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        files.emplace_back(fs::relative(entry.path(), root).generic_string(), text.str());
    }
    return files;
}

TEST(TypeDefinitions, everyNamespaceScopeTypeOfTheTreeIsDefinedOnce) {
    std::string report;
    for (const auto& [name, paths] : repeatedDefinitions(sourceTree())) {
        report += name + ":";
        for (const std::string& path : paths) {
            report += " " + path;
        }
        report += "\n";
    }
    EXPECT_EQ(report, "");
}

TEST(TypeDefinitions, aTypeDefinedInTwoFilesIsReportedButDeclarationsAndMembersAreNot) {
    const std::vector<std::pair<std::string, std::string>> files = {
        {"events/a.h", "struct VornPlace {\n    int x;\n};\nclass VornOther;\n"},
        {"events/b.h", "struct VornPlace : Base {\n};\nstruct VornOther;\nstruct VornLocal::Impl {\n};\n"},
        {"events/c.cpp", "namespace {\nstruct VornFileLocal {\n};\n}  // namespace\nstruct VornAfter {\n};\n"},
        {"events/d.cpp", "namespace {\nstruct VornFileLocal {\n};\n}  // namespace\n    struct VornAfter {};\n"},
    };
    const auto repeated = repeatedDefinitions(files);
    ASSERT_EQ(repeated.size(), 1u);
    EXPECT_EQ(repeated.begin()->first, "VornPlace");
    EXPECT_EQ(repeated.begin()->second, (std::set<std::string>{"events/a.h", "events/b.h"}));
}

}  // namespace
