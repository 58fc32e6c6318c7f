#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace orvelle {

// The transport's message texts. The certificate checker classifies
// failures by them, so they must not change.
namespace socket_messages {
inline constexpr const char* kUnknownSocketError = "Unknown socket error";
inline constexpr const char* kUnknownHost = "Unknown host '%s'.\r\nSocket Error Code: %d($%X)";
inline constexpr const char* kCannotCreateSocket =
    "Cannot create TCP/IP socket:\r\n%s.\r\nSocket Error Code: %d($%X)";
inline constexpr const char* kSocketAborted = "Socket was aborted";
inline constexpr const char* kCannotBind =
    "Cannot bind to address '%s':\r\n%s.\r\nSocket Error Code: %d($%X)";
inline constexpr const char* kCannotConnect =
    "Cannot connect to server on host '%s':\r\n%s.\r\nSocket Error Code: %d($%X)";
inline constexpr const char* kConnectionTimeout =
    "Cannot connect to server on host '%s': Connection timed out";
inline constexpr const char* kErrorOnRetrievingOptions =
    "Error on retrieving socket options:\r\n%s.\r\nSocket Error Code: %d($%X)";
inline constexpr const char* kErrorOnDataReading =
    "Error on data reading from the connection:\r\n%s.\r\nSocket Error Code: %d($%X)";
inline constexpr const char* kErrorOnDataWriting =
    "Error on data writing to the connection:\r\n%s.\r\nSocket Error Code: %d($%X)";
inline constexpr const char* kInvalidDataWriting =
    "Error on data writing to the connection: Invalid socket";
inline constexpr const char* kHttpResponseTooLarge = "HTTP response is too large";
inline constexpr const char* kUnknownHttpVersion = "Unknown HTTP version: ";
inline constexpr const char* kHttpError = "HTTP error: ";
inline constexpr const char* kSocksAccessDenided = "Socks access denided";
inline constexpr const char* kSocksResponseTooLarge = "Socks response is too large";
inline constexpr const char* kUnknownSocksAddressType = "Unknown Socks address type";
inline constexpr const char* kSocketError = "Socket error";
inline constexpr const char* kSocketNotConnected = "Socket not connected";
inline constexpr const char* kErrorOnDataWaiting =
    "Error on data waiting from the connection:\r\n%s.\r\nSocket Error Code: %d($%X)";
inline constexpr const char* kCannotChangeHost = "Cannot change host for the active connection";
inline constexpr const char* kSystemError = "System error, (OS Code %d):\r\n%s";
}  // namespace socket_messages

// Fills a socket message: each "%s" takes the next text, "%d" the code in
// decimal and "%X" the code as an unsigned 32-bit upper-case hex number.
std::string FormatSocketMessage(std::string_view format, std::initializer_list<std::string> texts,
                                int code);

// "%s" filled with Host (when the format names one) and the system's text
// for Code, then the code: the usual shape of a failed socket call.
std::string SocketCallMessage(std::string_view format, int code);
std::string SocketCallMessage(std::string_view format, const std::string& host, int code);

}  // namespace orvelle
