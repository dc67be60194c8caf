#pragma once

// The application's configuration file: the monitoring interface's whole
// stored state ("mmi" element) in "zamo_merrow_monitoring.config" in the
// working directory (the program's folder).
//
// The application object reads it once when it is built and writes it on
// File -> Save and when it is destroyed.

#include <string>

#include "kesh/io/trk/merrow_monitoring_interface.h"

namespace kesh {

inline constexpr const char* monitoring_config_file_name = "zamo_merrow_monitoring.config";

// Reads the stored state from the file into the monitoring interface; the
// reader starts or stops monitoring when the stored active flag differs from
// the running one. A missing file leaves the defaults (nothing is reported);
// a file that exists but cannot be opened leaves them too and is reported.
// Returns true when a stored state was read.
bool load_config(trk::merrow_monitoring_interface& monitoring,
                 const std::string& path = monitoring_config_file_name);

// Writes the whole state to the file. In receiver mode no device is stored
// and, once the file is in place, the device map is emptied (the table
// refills as devices are heard again); in transmission mode the station's own
// device list is kept, in memory and in the file. Only the copy of the state
// is taken under the monitoring mutex; the file work happens outside it. The
// state goes to a temporary file beside the old one ("<path>.tmp"), is read
// back and compared, synced and then renamed over the old file, so a failure
// at any step leaves the old file as it was and changes nothing in memory;
// the failure is logged at ERROR with the path and the reason. Returns true
// when the new file is in place.
bool save_config(trk::merrow_monitoring_interface& monitoring,
                 const std::string& path = monitoring_config_file_name);

}  // namespace kesh
