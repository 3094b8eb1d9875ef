// A whole folder as one comparable value, for tests that check a run left a
// folder exactly as it was (or changed only what it should).
#pragma once

#include <filesystem>
#include <map>
#include <string>

namespace kestrin::test {

// Every entry below `folder`, keyed by its path relative to `folder`: a
// file maps to its bytes, a folder to "<folder>".
std::map<std::string, std::string> folderContents(const std::filesystem::path& folder);

}  // namespace kestrin::test
