// The extended attributes of a rewritten file, copied from descriptor to descriptor.
#include "site/attributes.hpp"

#include <sys/types.h>
#include <sys/xattr.h>

#include <cerrno>
#include <string_view>
#include <vector>

namespace tagfold::site {

namespace {

/// Attributes that grant or deny access: the new file may not go without them.
bool grants_access(std::string_view name) { return name == ACCESS_ACL || name == "system.nfs4_acl"; }

bool unsupported(int error) { return error == ENOTSUP || error == EOPNOTSUPP; }

/// Whether the new file may go without `name`, which could not be read or set for `error`:
/// the file system keeps no such attribute, or only a privileged process may set it.
bool may_be_left_out(std::string_view name, int error) {
  if (grants_access(name)) return false;
  if (unsupported(error)) return true;
  const bool privileged = name.starts_with("security.") || name.starts_with("trusted.");
  return privileged && (error == EPERM || error == EACCES);
}

/// The names of `fd`'s attributes, each ended by a NUL, into `names`: 0, or the error.
/// A file system that keeps none has none.
int list_names(int fd, std::vector<char>& names) {
  for (;;) {
    const ssize_t size = flistxattr(fd, nullptr, 0);
    if (size < 0) return unsupported(errno) ? (names.clear(), 0) : errno;
    names.resize(static_cast<std::size_t>(size));
    if (size == 0) return 0;
    const ssize_t n = flistxattr(fd, names.data(), names.size());
    if (n >= 0) {
      names.resize(static_cast<std::size_t>(n));
      return 0;
    }
    // ERANGE: one was added since the size was taken.
    if (errno != ERANGE) return unsupported(errno) ? (names.clear(), 0) : errno;
  }
}

/// The value of `fd`'s attribute `name` into `value`: 0, or the error (ENODATA when it has
/// gone since it was listed).
int read_value(int fd, const char* name, std::vector<char>& value) {
  for (;;) {
    const ssize_t size = fgetxattr(fd, name, nullptr, 0);
    if (size < 0) return errno;
    value.resize(static_cast<std::size_t>(size));
    if (size == 0) return 0;
    const ssize_t n = fgetxattr(fd, name, value.data(), value.size());
    if (n >= 0) {
      value.resize(static_cast<std::size_t>(n));
      return 0;
    }
    if (errno != ERANGE) return errno;
  }
}

}  // namespace

AttributeFailure copy_extended_attributes(int from, int to) {
  std::vector<char> names;
  if (const int error = list_names(from, names); error != 0) return {error, {}};
  std::vector<char> value;
  for (std::size_t at = 0; at < names.size();) {
    const char* name = names.data() + at;
    const std::string_view view(name);
    at += view.size() + 1;
    if (view == ACCESS_ACL) continue;
    int error = read_value(from, name, value);
    if (error == ENODATA) continue;
    if (error == 0 && fsetxattr(to, name, value.data(), value.size(), 0) != 0) error = errno;
    if (error != 0 && !may_be_left_out(view, error)) return {error, std::string(view)};
  }
  return {};
}

AttributeFailure copy_access_acl(int from, int to) {
  std::vector<char> value;
  const int error = read_value(from, ACCESS_ACL, value);
  // No list, or a file system that keeps none: the new file, made in a folder with a
  // default list, may still have one that the original lacks.
  if (error == ENODATA || unsupported(error)) {
    if (fremovexattr(to, ACCESS_ACL) == 0 || errno == ENODATA || unsupported(errno)) return {};
    return {errno, ACCESS_ACL};
  }
  if (error == 0 && fsetxattr(to, ACCESS_ACL, value.data(), value.size(), 0) == 0) return {};
  return {error != 0 ? error : errno, ACCESS_ACL};
}

}  // namespace tagfold::site
