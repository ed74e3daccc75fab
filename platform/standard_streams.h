// Standard input, output and error that are sure to be open.
#pragma once

namespace tardix::platform {

// Opens /dev/null on each of the descriptors 0, 1 and 2 that is closed, as a
// launcher may leave them ("tardix 2>&-"). Otherwise the next file opened
// (the display connection, the launch list file) would take that number,
// and whatever is written to standard error would land in it. Open
// descriptors are left as they are. The descriptors are inherited by the
// programs the Launchbox starts, like any standard stream.
//
// Call first thing in main, while no other thread runs. Returns false when
// /dev/null could not be opened for a closed descriptor; that descriptor
// then stays closed, as there is nothing better to put there.
bool OpenClosedStandardStreams();

}  // namespace tardix::platform
