#include "html/paint/program_resources.h"

#include <utility>

namespace orvelle {
namespace {

// Set once at start-up and read on the user-interface thread.
TVellumResourceReader& Reader() {
  static TVellumResourceReader reader;
  return reader;
}

}  // namespace

TVellumResourceReader SetProgramResourceReader(TVellumResourceReader reader) {
  return std::exchange(Reader(), std::move(reader));
}

std::optional<TBytes> ReadProgramResource(std::string_view name) {
  const TVellumResourceReader& reader = Reader();
  if (!reader) return std::nullopt;
  return reader(name);
}

}  // namespace orvelle
