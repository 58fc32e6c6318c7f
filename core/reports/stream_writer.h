#pragma once

#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvelle {

// The encodings a report file can be written in. Texts inside the program are
// UTF-8 throughout; the stream writer converts them on the way out.
enum class TReportEncoding : uint8_t {
  // The system's own code page. On this platform that is UTF-8, which has no
  // byte-order mark here: other programs read plain UTF-8 files without one.
  reSystem,
  reUTF8,     // UTF-8, with byte-order mark
  reUTF16LE,  // UTF-16 little-endian, with byte-order mark
};

// Writes text to an open stream that the caller owns and keeps alive for the
// writer's lifetime. Every line ends with CR LF, whatever the platform, so a
// report reads the same on every system.
//
// Text that is not well-formed UTF-8 (a display name pasted from somewhere
// odd) is written with U+FFFD in place of each broken sequence, so the file
// is always valid in its encoding. A failing stream raises Exception
// "Stream write error".
class TStreamWriter {
 public:
  TStreamWriter(std::ostream& stream, TReportEncoding encoding);
  virtual ~TStreamWriter() = default;

  TStreamWriter(const TStreamWriter&) = delete;
  TStreamWriter& operator=(const TStreamWriter&) = delete;

  void Write(std::string_view text);
  void WriteLineBreak();
  void WriteLine(std::string_view text);
  // Bytes already in the target encoding; an empty array writes nothing.
  void WriteRawBytes(std::span<const uint8_t> bytes);
  void Flush();

  // The stream's size as far as it can be known: its position when it can
  // tell one, else the bytes this writer put into it.
  uint64_t StreamSize() const;

  std::ostream& Stream() const { return stream_; }
  TReportEncoding Encoding() const { return encoding_; }

 protected:
  // The byte-order mark of the encoding; empty for the system code page.
  static std::vector<uint8_t> Preamble(TReportEncoding encoding);
  // Where the stream stood when the writer was made (0 when it cannot tell).
  uint64_t StartPosition() const { return start_; }

 private:
  void WriteBytes(const char* data, size_t size);

  std::ostream& stream_;
  TReportEncoding encoding_;
  uint64_t start_ = 0;
  uint64_t written_ = 0;
};

// A stream writer that starts a new file with the encoding's byte-order mark.
// A stream that already holds data (positioned past its start) gets none.
class TBOMStreamWriter : public TStreamWriter {
 public:
  TBOMStreamWriter(std::ostream& stream, TReportEncoding encoding);
};

// Writes nested elements one per line, indented by one space per open
// element. Shared by the HTML and XML reports.
class TTagStreamWriter : public TStreamWriter {
 public:
  TTagStreamWriter(std::ostream& stream, TReportEncoding encoding);
  // Ends every element still open; a failure is swallowed here, call Finish
  // to see it.
  ~TTagStreamWriter() override;

  // Text made safe for element content and double-quoted attribute values:
  // the five markup characters become entity references, and the characters
  // that XML does not allow anywhere (controls below U+0020 other than tab,
  // line feed and carriage return, U+FFFE, U+FFFF) become U+FFFD. Everything
  // else, UTF-8 included, passes unchanged.
  static std::string EscapeText(std::string_view text);

  // One line with the start tag; Attributes are written as given. An empty
  // element gets a start tag only and is not pushed.
  void OpenElement(std::string_view name, std::string_view attributes, bool isEmpty);
  void BeginElement(std::string_view name, std::string_view attributes = {});
  // Start tag, escaped text and end tag on one line.
  void WriteElement(std::string_view name, std::string_view text, std::string_view attributes = {});
  // Ends the innermost element; raises InvalidOperationException when none
  // is open.
  void EndElement();

  // Ends every element still open, innermost first, and flushes the stream.
  void Finish();

  size_t Depth() const { return open_.size(); }

 private:
  std::string StartTag(std::string_view name, std::string_view attributes) const;

  std::vector<std::string> open_;
};

}  // namespace orvelle
