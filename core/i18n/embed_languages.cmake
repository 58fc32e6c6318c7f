# Script mode: writes OUTPUT, a C++ source that defines LanguagesResource()
# as the concatenation of the files in INPUTS (a ;-list, already in order).
# Every file is made to end with a line break so that sections never run
# into each other.

set(text_hex "")
foreach(f IN LISTS INPUTS)
  file(READ "${f}" hex HEX)
  string(LENGTH "${hex}" len)
  if(len GREATER 0)
    math(EXPR last "${len} - 2")
    string(SUBSTRING "${hex}" ${last} 2 tail)
    string(APPEND text_hex "${hex}")
    if(NOT tail STREQUAL "0a")
      string(APPEND text_hex "0a")
    endif()
  endif()
endforeach()

string(LENGTH "${text_hex}" hex_len)
math(EXPR size "${hex_len} / 2")
# Sixteen bytes a line keeps the source readable for editors and compilers.
string(REGEX REPLACE "(................................)" "\\1\n" bytes "${text_hex}")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${bytes}")

file(WRITE "${OUTPUT}.tmp"
"// Generated from resources/languages/ by core/i18n/embed_languages.cmake.\n"
"#include \"core/i18n/languages_resource.h\"\n\n"
"namespace orvelle {\nnamespace {\n"
"const char kLanguages[] = {\n${bytes}'\\0'};\n"
"}  // namespace\n\n"
"std::string_view LanguagesResource() { return std::string_view(kLanguages, ${size}); }\n\n"
"}  // namespace orvelle\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
