/*
 * Puts text on a stream the caller owns. Text goes through Write, which converts or repairs it and
 * passes the bytes to WriteBytes, where a failed write raises and a good one is counted. Two kinds
 * of writer build on this: one starts a new file with the byte-order mark, the other keeps open
 * elements on a stack that gives the indentation and the end tags.
 */
#include "core/reports/stream_writer.h"

#include <utility>

#include "security/runtime/exceptions.h"
#include "security/runtime/utf8.h"

namespace orvelle {

namespace {

constexpr std::string_view kLineBreak = "\r\n";

}  // namespace

TStreamWriter::TStreamWriter(std::ostream& stream, TReportEncoding encoding)
    : stream_(stream), encoding_(encoding) {
  // A pipe or terminal has no position; it counts as a fresh stream.
  const std::streamoff position = stream_.tellp();
  if (position > 0) start_ = static_cast<uint64_t>(position);
}

void TStreamWriter::WriteBytes(const char* data, size_t size) {
  if (size == 0) return;
  stream_.write(data, static_cast<std::streamsize>(size));
  if (!stream_) throw Exception("Stream write error");
  written_ += size;
}

// Each call is converted on its own, so the bytes of one character must not be split over two
// calls: each part would count as broken and be replaced.
void TStreamWriter::Write(std::string_view text) {
  if (text.empty()) return;
  if (encoding_ == TReportEncoding::reUTF16LE) {
    const std::u16string wide = Utf8ToUtf16(text);
    std::string bytes;
    bytes.reserve(wide.size() * 2);
    for (const char16_t unit : wide) {
      // Shifting puts the low byte first whatever the machine's byte order: U+00E9 becomes E9 00.
      bytes.push_back(static_cast<char>(unit & 0xFF));
      bytes.push_back(static_cast<char>(unit >> 8));
    }
    WriteBytes(bytes.data(), bytes.size());
    return;
  }
  if (IsValidUtf8(text)) {
    WriteBytes(text.data(), text.size());
  } else {
    const std::string clean = SanitizeUtf8(text);
    WriteBytes(clean.data(), clean.size());
  }
}

void TStreamWriter::WriteLineBreak() {
  Write(kLineBreak);
}

void TStreamWriter::WriteLine(std::string_view text) {
  Write(text);
  WriteLineBreak();
}

void TStreamWriter::WriteRawBytes(std::span<const uint8_t> bytes) {
  WriteBytes(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

void TStreamWriter::Flush() {
  stream_.flush();
  // The stream may buffer, so a failure that no write has shown can first appear here.
  if (!stream_) throw Exception("Stream write error");
}

uint64_t TStreamWriter::StreamSize() const {
  const std::streamoff position = stream_.tellp();
  // A known position includes what stood in the stream before this writer. The sum replaces it
  // when tellp gives -1, as it also does once the stream has failed.
  if (position >= 0) return static_cast<uint64_t>(position);
  return start_ + written_;
}

std::vector<uint8_t> TStreamWriter::Preamble(TReportEncoding encoding) {
  switch (encoding) {
    case TReportEncoding::reUTF8:
      return {0xEF, 0xBB, 0xBF};
    case TReportEncoding::reUTF16LE:
      return {0xFF, 0xFE};
    case TReportEncoding::reSystem:
      break;
  }
  return {};
}

TBOMStreamWriter::TBOMStreamWriter(std::ostream& stream, TReportEncoding encoding)
    : TStreamWriter(stream, encoding) {
  // A pipe has no position and counts as 0, so it gets the mark too. For reSystem the preamble is
  // empty and nothing is written.
  if (StartPosition() == 0) WriteRawBytes(Preamble(encoding));
}

TTagStreamWriter::TTagStreamWriter(std::ostream& stream, TReportEncoding encoding)
    : TStreamWriter(stream, encoding) {}

TTagStreamWriter::~TTagStreamWriter() {
  try {
    Finish();
  } catch (...) {
    // A destructor cannot report; Finish is the call that does.
  }
}

// One pass over the bytes is enough: those of a multi-byte UTF-8 character are all 0x80 or above,
// so none is taken for markup, and an inserted entity is not read again. Text that is already
// escaped is escaped once more: "&lt;" becomes "&amp;lt;".
std::string TTagStreamWriter::EscapeText(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '"':
        result += "&quot;";
        continue;
      case '&':
        result += "&amp;";
        continue;
      case '\'':
        result += "&apos;";
        continue;
      case '<':
        result += "&lt;";
        continue;
      case '>':
        result += "&gt;";
        continue;
      default:
        break;
    }
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') {
      AppendUtf8(result, kReplacementChar);
      continue;
    }
    // U+FFFE and U+FFFF are EF BF BE and EF BF BF.
    if (c == 0xEF && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xBF &&
        (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0xBE) {
      AppendUtf8(result, kReplacementChar);
      i += 2;
      continue;
    }
    result.push_back(static_cast<char>(c));
  }
  return result;
}

std::string TTagStreamWriter::StartTag(std::string_view name, std::string_view attributes) const {
  std::string tag(open_.size(), ' ');
  tag += '<';
  tag += name;
  if (!attributes.empty()) {
    tag += ' ';
    tag += attributes;
  }
  tag += '>';
  return tag;
}

void TTagStreamWriter::OpenElement(std::string_view name, std::string_view attributes,
                                   bool isEmpty) {
  WriteLine(StartTag(name, attributes));
  // Pushed after the write, so the start tag is indented at its parent's depth, and an element
  // whose start tag failed gets no end tag.
  if (!isEmpty) open_.emplace_back(name);
}

void TTagStreamWriter::BeginElement(std::string_view name, std::string_view attributes) {
  OpenElement(name, attributes, false);
}

void TTagStreamWriter::WriteElement(std::string_view name, std::string_view text,
                                    std::string_view attributes) {
  // One write for the whole line: the end tag never goes missing after its
  // text.
  std::string line = StartTag(name, attributes);
  line += EscapeText(text);
  line += "</";
  line += name;
  line += ">\r\n";
  Write(line);
}

void TTagStreamWriter::EndElement() {
  if (open_.empty()) throw InvalidOperationException("No open element to close");
  // One less than the open elements, to match the start tag written before the push: with three
  // open, the innermost has two spaces on both tags.
  std::string line(open_.size() - 1, ' ');
  line += "</";
  line += open_.back();
  line += '>';
  // Popped before the write, so that after a failure a later Finish goes on with the next element
  // and does not repeat this one.
  open_.pop_back();
  WriteLine(line);
}

void TTagStreamWriter::Finish() {
  while (!open_.empty()) EndElement();
  Flush();
}

}  // namespace orvelle
