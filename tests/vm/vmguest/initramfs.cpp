/*
 * Collects a guest's files as entries in memory and writes them out as one archive. The Add
 * methods strip the leading slash, join the file type to the permission bits and pass through Add,
 * which first puts in missing parents. The order of the entries matters: the kernel unpacks them
 * in sequence and makes no folders by itself, so a parent has to precede its contents.
 */
#include "initramfs.h"

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace vmguest {
namespace {

// Strips every leading slash: "//etc/x" gives "etc/x", and "/" gives an empty name.
std::string Relative(const std::string& path) {
  std::size_t first = path.find_first_not_of('/');
  return first == std::string::npos ? "" : path.substr(first);
}

// Header fields are eight hex digits each; a name and a body are padded to four bytes.
void Put(std::string& out, std::uint32_t value) {
  // Eight digits and the terminator; the mode bits 0755 come out as "000001ED".
  char digits[9];
  std::snprintf(digits, sizeof digits, "%08X", value);
  out += digits;
}

// Counts from the start of the archive, so `out` must hold all of it. The header is 110 bytes;
// with "bin" and its terminator that makes 114, padded to 116.
void Pad(std::string& out) {
  while (out.size() % 4 != 0)
    out += '\0';
}

// The fields have no labels, so their order is the format.
void PutEntry(std::string& out, std::uint32_t inode, const std::string& name, unsigned mode,
              const std::string& data, unsigned rdevMajor, unsigned rdevMinor) {
  out += "070701";
  Put(out, inode);
  Put(out, mode);
  Put(out, 0);  // uid: root
  Put(out, 0);  // gid
  // A count of 1 keeps the kernel from looking for hard links to a file.
  Put(out, S_ISDIR(mode) ? 2 : 1);
  Put(out, 0);  // mtime
  Put(out, static_cast<std::uint32_t>(data.size()));
  Put(out, 0);  // the device the file was on
  Put(out, 0);
  Put(out, rdevMajor);
  Put(out, rdevMinor);
  // Includes the terminator that is written after the name.
  Put(out, static_cast<std::uint32_t>(name.size() + 1));
  Put(out, 0);  // no checksum
  out += name;
  out += '\0';
  Pad(out);
  out += data;
  Pad(out);
}

}  // namespace

bool Initramfs::Has(const std::string& path) const {
  for (const auto& e : entries_)
    if (e.path == path) return true;
  return false;
}

// "usr/lib/x" adds "usr" and then "usr/lib". A folder already present keeps its mode.
void Initramfs::AddParents(const std::string& path) {
  for (std::size_t slash = path.find('/'); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    std::string parent = path.substr(0, slash);
    if (!Has(parent)) entries_.push_back({parent, S_IFDIR | 0755, {}});
  }
}

void Initramfs::Add(Entry entry) {
  AddParents(entry.path);
  for (auto& e : entries_) {
    if (e.path == entry.path) {  // a later addition replaces an earlier one
      // Replaced in place, so it keeps its position behind its parents.
      e = std::move(entry);
      return;
    }
  }
  entries_.push_back(std::move(entry));
}

void Initramfs::AddDirectory(const std::string& path, unsigned mode) {
  Add({Relative(path), S_IFDIR | mode, {}});
}

void Initramfs::AddFile(const std::string& path, const std::string& contents, unsigned mode) {
  Add({Relative(path), S_IFREG | mode, contents});
}

bool Initramfs::AddHostFile(const std::string& path, const std::string& hostPath, unsigned mode) {
  std::ifstream file(hostPath, std::ios::binary);
  if (!file) return false;
  std::ostringstream bytes;
  bytes << file.rdbuf();
  AddFile(path, bytes.str(), mode);
  return true;
}

// The format carries a link's target as the entry's body.
void Initramfs::AddSymlink(const std::string& path, const std::string& target) {
  Add({Relative(path), S_IFLNK | 0777, target});
}

void Initramfs::AddCharDevice(const std::string& path, unsigned major, unsigned minor,
                              unsigned mode) {
  Add({Relative(path), S_IFCHR | mode, {}, major, minor});
}

bool Initramfs::Write(const std::string& file) const {
  std::string archive;
  std::uint32_t inode = 1;
  for (const auto& e : entries_)
    PutEntry(archive, inode++, e.path, e.mode, e.data, e.rdevMajor, e.rdevMinor);
  // The reader stops at this name, so it must come last.
  PutEntry(archive, 0, "TRAILER!!!", 0, {}, 0, 0);
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << archive;
  // Flushes first, since a write error may show only when the buffer goes out.
  return static_cast<bool>(out.flush());
}

}  // namespace vmguest
