// Paths as the Win32 file calls take them. Without a prefix those calls refuse a path
// of MAX_PATH (260) characters or more, and a folder of more than MAX_PATH less 12
// (room for a file's 8.3 name in it); a path that starts with \\?\ is passed to the
// file system as it stands, up to 32,767 characters. Such a path is neither made
// absolute nor cleaned of "." and ".." parts, nor of '/', by the system: that is done
// here first, as the system does for a short path.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace arealist {

// The form of `path` to hand to a Win32 file call: the path itself while it fits
// within the plain limit (so a short path keeps every meaning it has, DOS device
// names included), else its absolute form with the \\?\ prefix (\\?\UNC\ for a path
// of a share). A path with a prefix already is left as it is.
std::wstring systemPath(const std::wstring& path);

// UTF-16 of a UTF-8 host path in the form systemPath gives; nullopt when it is not
// valid UTF-8 (nameToWide).
std::optional<std::wstring> systemPathOf(std::string_view utf8);

// `path` made absolute and cleaned of "." and ".." parts and of '/', as the system
// makes a short path before it uses it; the path as it stands when the system cannot.
std::wstring absolutePath(const std::wstring& path);

// The absolute form of an absolute, cleaned path (a drive's, a share's or one with the
// \\?\ prefix) with the prefix: the extended form of a long path.
std::wstring extendedForm(const std::wstring& fullPath);

// The name the native rename takes for `path`: its absolute form as the object
// manager names it, \??\ in place of \\?\.
std::wstring nativeName(const std::wstring& path);

}  // namespace arealist
