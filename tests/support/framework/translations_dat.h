// Writes "translations.dat" files: big-endian, "TRANSLATIONS", version 4, the
// block-size table, the language and message tables, and one block per
// language whose records stand in the lookup order (by message text, the
// record without context first, then by context). Every count, length,
// message index and block size is named in `fields`, so a test can break any
// one of them in the built bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace kestrin::test {

struct TranslationsDat {
	std::vector<uint8_t> bytes;
	// Offsets by name: "languageCount", "blockSize[i]",
	// "language[i].codeLength", "language[i].nameLength", "messageCount",
	// "message[j].length", "block[l].count", "block[l].record[r].index",
	// "block[l].record[r].translationLength", "block[l].record[r].contextLength"
	// (l is the language's position, r the record's position in its block).
	std::map<std::string, size_t> fields;

	// Overwrite the named big-endian field.
	TranslationsDat &setU16(const std::string &field, uint16_t value);
	TranslationsDat &setU32(const std::string &field, uint32_t value);
	TranslationsDat &truncate(size_t size);
	std::string text() const { return std::string(bytes.begin(), bytes.end()); }
};

class TranslationsDatWriter {
public:
	TranslationsDatWriter &language(const std::string &code, const std::string &name);
	// Appends the text to the message table unless it is there.
	TranslationsDatWriter &message(const std::string &text);
	// A translation in the language of that code; the message joins the table
	// when absent. An empty context is written as none (length 0).
	TranslationsDatWriter &translation(const std::string &code, const std::string &message, const std::string &text,
	                                   const std::string &context = "");

	TranslationsDat build() const;

private:
	struct Record {
		uint16_t message;
		std::string text;
		std::string context;
	};
	struct Language {
		std::string code;
		std::string name;
		std::vector<Record> records;
	};

	uint16_t messageIndex(const std::string &text);

	std::vector<Language> _languages;
	std::vector<std::string> _messages;
};

} // namespace kestrin::test
