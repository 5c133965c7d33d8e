// The files this process holds open as text streams, by device and inode, so that deleting one
// fails as it does on Windows.
#pragma once

#include <string>

namespace zelto::platform {

void NoteStreamOpened(int fd);
void NoteStreamClosed(int fd);  // before the descriptor is closed
bool IsOpenAsStream(const std::string& posixPath);

}  // namespace zelto::platform
