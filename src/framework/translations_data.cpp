// Reading "translations.dat". All numbers are big-endian.
//
// offset  size        content
// 0       12          "TRANSLATIONS", no terminator
// 12      1           version, 4
// 13      2           language count N
// 15      4 x (N+2)   sizes in bytes of blocks 0 to N+1
// then the blocks, one after the other:
//   block 0    N x (u16 length, code with its zero; u16 length, name with its zero)
//   block 1    u16 count M; M x (u16 length, message text with its zero)
//   block 2+i  translations of language i: u16 count K; K x (u16 message index;
//              u16 length, translation with its zero; u16 length, context with
//              its zero, 0 meaning no context)
// Within a language block the records are sorted by message text, those of one
// message together, the one without context first, then by context.
#include "framework/translations_data.h"

#include "common/stream.h"

#include <vector>

namespace Common {

namespace {

// Reads within a budget: the bytes left in the block (and so in the file).
// Every read fails rather than run past the budget or come up short.
class BlockReader {
public:
	BlockReader(SeekableReadStream &in, int64 budget) : _in(in), _left(budget) {}

	bool u16(uint16 &value) {
		byte b[2];
		if (!bytes(b, 2))
			return false;
		value = (uint16)(b[0] << 8 | b[1]);
		return true;
	}

	bool u32(uint32 &value) {
		byte b[4];
		if (!bytes(b, 4))
			return false;
		value = (uint32)b[0] << 24 | (uint32)b[1] << 16 | (uint32)b[2] << 8 | b[3];
		return true;
	}

	// A length and the text it counts, which ends with its zero byte; the
	// length is at least 1 and at most `limit`.
	bool text(uint32 limit, String &out) {
		uint16 length;
		if (!u16(length))
			return false;
		return textOf(length, limit, out);
	}

	bool textOf(uint16 length, uint32 limit, String &out) {
		if (length == 0 || length > limit)
			return false;
		std::vector<char> buffer(length);
		if (!bytes(buffer.data(), length) || buffer[length - 1] != '\0')
			return false;
		out = String(buffer.data());
		return true;
	}

private:
	bool bytes(void *target, uint32 count) {
		if ((int64)count > _left)
			return false;
		if (_in.read(target, count) != count)
			return false;
		_left -= count;
		return true;
	}

	SeekableReadStream &_in;
	int64 _left;
};

// The language count and the block sizes; `blocksStart` is where block 0 begins.
bool readBlockTable(SeekableReadStream &in, uint16 &languageCount, std::vector<uint32> &sizes, int64 &blocksStart) {
	const int64 fileSize = in.size();
	const int64 position = in.pos();
	if (fileSize < 0 || position < 0 || position > fileSize)
		return false;
	BlockReader header(in, fileSize - position);
	if (!header.u16(languageCount))
		return false;
	sizes.resize((size_t)languageCount + 2);
	for (uint32 &size : sizes)
		if (!header.u32(size))
			return false;
	blocksStart = in.pos();
	return blocksStart >= 0;
}

// Whether `size` bytes from `start` lie within the stream, positioned there.
bool seekBlock(SeekableReadStream &in, int64 start, uint32 size) {
	const int64 fileSize = in.size();
	return start <= fileSize && (int64)size <= fileSize - start && in.seek(start);
}

} // End of anonymous namespace

bool readTranslationsInfo(SeekableReadStream &in, TranslationsInfo &info) {
	uint16 languageCount;
	std::vector<uint32> sizes;
	int64 start;
	if (!readBlockTable(in, languageCount, sizes, start))
		return false;
	int64 total = 0;
	for (uint32 size : sizes)
		total += size;
	if (!seekBlock(in, start, 0) || total > in.size() - start)
		return false;

	TranslationsInfo read;
	BlockReader languages(in, sizes[0]);
	read.langs.resize(languageCount);
	read.langNames.resize(languageCount);
	for (uint32 i = 0; i < languageCount; ++i)
		if (!languages.text(kTranslationsNameLimit, read.langs[i]) ||
		    !languages.text(kTranslationsNameLimit, read.langNames[i]))
			return false;

	if (!seekBlock(in, start + sizes[0], sizes[1]))
		return false;
	BlockReader messages(in, sizes[1]);
	uint16 messageCount;
	if (!messages.u16(messageCount))
		return false;
	read.messageIds.resize(messageCount);
	for (uint32 i = 0; i < messageCount; ++i)
		if (!messages.text(0xFFFF, read.messageIds[i]))
			return false;

	info = read;
	return true;
}

TranslationsLanguageResult readTranslationsLanguage(SeekableReadStream &in, uint32 languageCount, uint32 index,
                                                    uint32 messageCount, Array<PoMessageEntry> &messages) {
	uint16 count;
	std::vector<uint32> sizes;
	int64 start;
	if (!readBlockTable(in, count, sizes, start))
		return TranslationsLanguageResult::kInvalid;
	if (count != languageCount)
		return TranslationsLanguageResult::kLanguageCountChanged;
	if (index >= count)
		return TranslationsLanguageResult::kInvalid;

	int64 blockStart = start;
	for (uint32 i = 0; i < index + 2; ++i)
		blockStart += sizes[i];
	const uint32 blockSize = sizes[index + 2];
	if (!seekBlock(in, blockStart, blockSize))
		return TranslationsLanguageResult::kInvalid;

	BlockReader block(in, blockSize);
	uint16 recordCount;
	if (!block.u16(recordCount))
		return TranslationsLanguageResult::kInvalid;
	Array<PoMessageEntry> read;
	read.resize(recordCount);
	for (PoMessageEntry &entry : read) {
		uint16 message;
		uint16 contextLength;
		if (!block.u16(message) || message >= messageCount || !block.text(0xFFFF, entry.msgstr) ||
		    !block.u16(contextLength))
			return TranslationsLanguageResult::kInvalid;
		entry.msgid = message;
		if (contextLength != 0 && !block.textOf(contextLength, kTranslationsContextLimit, entry.msgctxt))
			return TranslationsLanguageResult::kInvalid;
	}
	messages = read;
	return TranslationsLanguageResult::kLoaded;
}

} // End of namespace Common
