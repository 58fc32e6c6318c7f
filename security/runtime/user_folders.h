#pragma once

// The folders the program reads and writes outside its database: the
// user's data and configuration folders (XDG base directories) and the
// folder of the running program.

#include <string>

namespace orvelle {

// The user's home folder: HOME, else the password database's entry; ''
// when neither names one.
std::string HomeFolder();
// XDG_DATA_HOME when it is an absolute path, else ~/.local/share; '' when
// there is no home folder. Without a trailing '/'.
std::string UserDataFolder();
// XDG_CONFIG_HOME when it is an absolute path, else ~/.config; '' when
// there is no home folder. Without a trailing '/'.
std::string UserConfigFolder();
// The folder of the running program's file, without a trailing '/'; ''
// when the system does not say.
std::string ProgramFolder();

}  // namespace orvelle
