#pragma once

#include <string>

namespace orvelle {

// The system's text for an errno value ("Connection refused", "Permission
// denied").
std::string SystemErrorText(int code);

}  // namespace orvelle
