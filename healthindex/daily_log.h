// The daily log of the health-index library: a plain text file per day beside the
// host program, into which failing operations write the statement they ran and their
// failure account.
//
// Each entry is a separator line with the local time followed by the message, every
// line ended by CR LF, in UTF-8 without a byte-order mark. Entries are appended with one
// write each to a file opened for appending, so writers in several processes sharing
// the folder never lose each other's entries.
//
// Errors: a log file that cannot be opened or written throws std::runtime_error naming
// the file. A missing Logs folder is created (one level); failing to create it shows
// only as the failure to open the file.
#pragma once

#include <ctime>
#include <string>

#include "common/program_path.h"


// The log folder for a program folder ending with "/": its "Logs/" subfolder, or the
// parent's when the program folder's last element is "bin" in any letter case.
std::string DailyLogFolder(const std::string& programFolder);

// "yyyymmdd.log" for the given local date.
std::string DailyLogFileName(const std::tm& localTime);

// The entry's bytes: "================yyyy-mm-dd hh:nn:ss================", CR LF, the
// message with each of its line breaks (CR, LF or CR LF) written as CR LF, CR LF.
std::string DailyLogEntry(const std::string& message, const std::tm& localTime);

// Appends an entry to `fileName` (default: today's "yyyymmdd.log") in the log folder
// of `programFolder`.
void WriteDailyLogIn(const std::string& programFolder, const std::string& message,
                     const std::string& fileName = "");

// Appends an entry to the log of the running program.
void WriteDailyLog(const std::string& message, const std::string& fileName = "");
