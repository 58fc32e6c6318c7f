#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "html/css/string_id_list.h"

namespace orvelle {

// The engine names tags, pseudo-classes, properties, keywords, at-rules and
// media features by small integers. The predefined names below have fixed
// identifiers; any other name gets the next free identifier the first time it
// is interned and keeps it for the life of the process.
//
// TVellumStringId names the predefined identifiers; the engine compares and
// stores identifiers as plain int32_t values, so each one is also a constant
// of that type under the same "vsid_" name.
enum class TVellumStringId : int32_t {
#define VELLUM_STRING_ID_ENUM(constant, name) constant,
  VELLUM_STRING_IDS(VELLUM_STRING_ID_ENUM)
#undef VELLUM_STRING_ID_ENUM
};

#define VELLUM_STRING_ID_CONSTANT(constant, name) \
  inline constexpr int32_t constant = static_cast<int32_t>(TVellumStringId::constant);
VELLUM_STRING_IDS(VELLUM_STRING_ID_CONSTANT)
#undef VELLUM_STRING_ID_CONSTANT

#define VELLUM_STRING_ID_COUNT(constant, name) +1
inline constexpr int32_t kVellumPredefinedStringIdCount =
    0 VELLUM_STRING_IDS(VELLUM_STRING_ID_COUNT);
#undef VELLUM_STRING_ID_COUNT

static_assert(kVellumPredefinedStringIdCount == 353);
static_assert(vsid_background_color == 176 && vsid_counter_increment == 315);

// Builds the identifier table. The table is also built on first use, so the
// call only fixes the moment; calling it again does nothing. The table has no
// lock: only the user-interface thread interns and reads names.
void InitStringIds();

// The identifier of Name with A-Z folded to a-z (no other byte changes);
// appends a name not yet in the table. The empty text is a valid name.
// A known name costs one hash lookup and no allocation.
int32_t InternStringId(std::string_view name);

// The name stored for Id; empty when Id is outside the table.
const std::string& StringIdName(int32_t id);

// The name of a predefined identifier made from its constant's name: the
// "vsid_" prefix dropped and every "_" written as "-". Empty outside 0..352.
std::string StringIdEnumName(int32_t ordinal);

// The number of names in the table (predefined and interned).
int32_t StringIdCount();

// The identifiers of the empty name and of "*", interned when the table is
// built: 353 and 354.
int32_t EmptyNameId();
int32_t StarNameId();

}  // namespace orvelle
