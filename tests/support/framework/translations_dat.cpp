// The translations data file writer.
#include "support/framework/translations_dat.h"

#include <algorithm>
#include <stdexcept>

namespace kestrin::test {

namespace {

// One block's bytes with the offsets of its named fields within it.
struct Block {
	// Bytes are only ever added at the end, so the current size is the offset of whatever is
	// written next.
	std::vector<uint8_t> bytes;
	std::map<std::string, size_t> fields;

	void u16(uint16_t value, const std::string &field = "") {
		// The offset is noted before the bytes go in, so it points at the high byte of the value.
		if (!field.empty())
			fields[field] = bytes.size();
		bytes.push_back(uint8_t(value >> 8));
		bytes.push_back(uint8_t(value));
	}
	void u32(uint32_t value, const std::string &field = "") {
		if (!field.empty())
			fields[field] = bytes.size();
		for (int shift = 24; shift >= 0; shift -= 8)
			bytes.push_back(uint8_t(value >> shift));
	}
	// The length (text plus its zero) and the text with its zero.
	void text(const std::string &text, const std::string &field) {
		// "ok" becomes 00 03, the two letters and 00. An empty text still takes a length of 1 and
		// its zero.
		u16(uint16_t(text.size() + 1), field);
		bytes.insert(bytes.end(), text.begin(), text.end());
		bytes.push_back(0);
	}
	void append(const Block &block) {
		// The offsets must be rebased before the bytes are inserted, while the size is still the
		// start of the added block: a field at 2 in a block added after 100 bytes becomes 102.
		for (const auto &[name, offset] : block.fields)
			fields[name] = bytes.size() + offset;
		bytes.insert(bytes.end(), block.bytes.begin(), block.bytes.end());
	}
};

std::string indexed(const std::string &name, size_t i) {
	return name + "[" + std::to_string(i) + "]";
}

} // namespace

TranslationsDat &TranslationsDat::setU16(const std::string &field, uint16_t value) {
	// An unknown name throws std::out_of_range instead of adding an entry. The map holds no
	// widths, so the caller has to pick the setter that fits: setU32 on a 16-bit field also
	// overwrites the two bytes after it.
	const size_t at = fields.at(field);
	bytes.at(at) = uint8_t(value >> 8);
	bytes.at(at + 1) = uint8_t(value);
	return *this;
}

TranslationsDat &TranslationsDat::setU32(const std::string &field, uint32_t value) {
	const size_t at = fields.at(field);
	for (int i = 0; i < 4; ++i)
		bytes.at(at + i) = uint8_t(value >> (24 - 8 * i));
	return *this;
}

TranslationsDat &TranslationsDat::truncate(size_t size) {
	// This can shorten but not grow the data. The named offsets stay as they were, so setting a
	// field beyond the cut throws.
	bytes.resize(std::min(size, bytes.size()));
	return *this;
}

TranslationsDatWriter &TranslationsDatWriter::language(const std::string &code, const std::string &name) {
	// The order of these calls fixes the order of the language blocks. Codes are not checked for
	// duplicates, and translation() uses the first match.
	_languages.push_back({code, name, {}});
	return *this;
}

TranslationsDatWriter &TranslationsDatWriter::message(const std::string &text) {
	messageIndex(text);
	return *this;
}

// The index is the message's position in order of first use. Messages are never removed or
// reordered, so indexes already stored in records stay valid.
uint16_t TranslationsDatWriter::messageIndex(const std::string &text) {
	auto it = std::find(_messages.begin(), _messages.end(), text);
	if (it != _messages.end())
		return uint16_t(it - _messages.begin());
	_messages.push_back(text);
	return uint16_t(_messages.size() - 1);
}

TranslationsDatWriter &TranslationsDatWriter::translation(const std::string &code, const std::string &message,
                                                          const std::string &text, const std::string &context) {
	auto language = std::find_if(_languages.begin(), _languages.end(),
	                             [&](const Language &l) { return l.code == code; });
	// The check comes before the message is added, so a failed call leaves the message table as it
	// was.
	if (language == _languages.end())
		throw std::invalid_argument("no language " + code);
	const uint16_t index = messageIndex(message);
	language->records.push_back({index, text, context});
	return *this;
}

TranslationsDat TranslationsDatWriter::build() const {
	std::vector<Block> blocks;

	Block languages;
	for (size_t i = 0; i < _languages.size(); ++i) {
		languages.text(_languages[i].code, indexed("language", i) + ".codeLength");
		languages.text(_languages[i].name, indexed("language", i) + ".nameLength");
	}
	blocks.push_back(languages);

	Block messages;
	messages.u16(uint16_t(_messages.size()), "messageCount");
	for (size_t j = 0; j < _messages.size(); ++j)
		messages.text(_messages[j], indexed("message", j) + ".length");
	blocks.push_back(messages);

	for (size_t l = 0; l < _languages.size(); ++l) {
		// The lookup relies on this order: by message text, the context-free
		// record first, then by context.
		std::vector<Record> records = _languages[l].records;
		// The indexes are compared through their texts, as the table itself is unsorted. An empty
		// context is less than any other, which puts it first, and the stable sort keeps records
		// with equal keys in the order they were added.
		std::stable_sort(records.begin(), records.end(), [&](const Record &a, const Record &b) {
			const std::string &ma = _messages[a.message];
			const std::string &mb = _messages[b.message];
			if (ma != mb)
				return ma < mb;
			return a.context < b.context;
		});
		const std::string block = indexed("block", l);
		Block translations;
		translations.u16(uint16_t(records.size()), block + ".count");
		for (size_t r = 0; r < records.size(); ++r) {
			const std::string record = block + indexed(".record", r);
			translations.u16(records[r].message, record + ".index");
			translations.text(records[r].text, record + ".translationLength");
			// No context is a bare zero length; text() would write a length of 1 and a zero byte
			// instead.
			if (records[r].context.empty())
				translations.u16(0, record + ".contextLength");
			else
				translations.text(records[r].context, record + ".contextLength");
		}
		blocks.push_back(translations);
	}

	Block file;
	const std::string magic = "TRANSLATIONS";
	// The magic is copied without a terminating zero, and the version byte follows it directly.
	file.bytes.assign(magic.begin(), magic.end());
	file.bytes.push_back(4);
	file.u16(uint16_t(_languages.size()), "languageCount");
	// The sizes stand before the blocks, so every block has to be finished by now. Entry 0 is the
	// language table, entry 1 the messages, and entry 2 + l language l. With two languages the
	// first block starts at 12 + 1 + 2 + 4 * 4 = 31.
	for (size_t i = 0; i < blocks.size(); ++i)
		file.u32(uint32_t(blocks[i].bytes.size()), indexed("blockSize", i));
	for (const Block &block : blocks)
		file.append(block);
	return TranslationsDat{file.bytes, file.fields};
}

} // namespace kestrin::test
