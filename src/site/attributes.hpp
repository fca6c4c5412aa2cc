// A rewritten file's extended attributes, its access control list among them, given to the
// new file from the original.
#pragma once
#include <string>

namespace tagfold::site {

/// The extended attribute that holds a file's POSIX access control list.
inline constexpr char ACCESS_ACL[] = "system.posix_acl_access";

/// Why an attribute could not be given to the new file.
struct AttributeFailure {
  int error = 0;     ///< 0 when nothing that matters was lost
  std::string name;  ///< the attribute, empty when the listing itself failed
};

/// Gives the file open as `to` every extended attribute of the one open as `from` but the
/// access control list. Called before the permission bits are set: a user attribute needs
/// a file its process may write, and the original may be read-only. What the file system
/// keeps none of (not supported), and security.* and trusted.* attributes that the process
/// may not set, are left out unless they grant or deny access; any other failure is
/// returned.
AttributeFailure copy_extended_attributes(int from, int to);

/// Gives the file open as `to` the access control list of the one open as `from`, or takes
/// from it one that it had from its folder's default list where `from` has none. Called
/// after the permission bits are set, since setting them changes the list's mask (and
/// setting the list sets the bits it stands for). Any failure is returned: without its
/// list the new file would grant what the original denies, or deny what it grants.
AttributeFailure copy_access_acl(int from, int to);

}  // namespace tagfold::site
