#pragma once

#include <functional>
#include <optional>
#include <string_view>

#include "security/runtime/types.h"

namespace orvelle {

// Reads a resource built into the program by name ("@name" image
// references); nothing when there is no such resource.
using TVellumResourceReader = std::function<std::optional<TBytes>(std::string_view name)>;

// Installs the process's resource reader at start-up (the user interface
// plugs in its Qt resources); without one no resource exists. Returns the
// previous reader.
TVellumResourceReader SetProgramResourceReader(TVellumResourceReader reader);
// The resource's bytes through the installed reader.
std::optional<TBytes> ReadProgramResource(std::string_view name);

}  // namespace orvelle
