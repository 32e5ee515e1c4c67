#pragma once

#include <string>

#include "dbf/table.h"
#include "shell/flow.h"
#include "shell/session.h"

namespace tabulon::structure {

inline constexpr const char* StructureLegend =
    "Enter=View/Edit,Help (F1),FldUse (F2),ChngeFld (F3),Path (F4),Edit Hdr (F5),Print (F9),"
    "Del=Erase(On Index),cursor Keys Navigate";

// Opens fileNames[selectedIndex] and runs its Structure screen until the user leaves it.
shell::Next RunStructureScreen(shell::Session& session);

// "PRICE      N   10  2": display name, type, length in 5, decimals in 3 when not C and > 0.
std::string FieldLine(const dbf::FieldDescriptor& field);
// "Updated: 3\5\94, 120 Records Length 85 , Fields: 7"
std::string HeaderSummary(const dbf::Table& table);

// Writes recordLength blanks at headerLength and record count 1 at offset 4.
// Returns 0 or the failing call's error code; on failure the table is left as it was.
// Only nothing or a lone end-of-file marker may follow the header: stored bytes there
// (records under a damaged count of 0) are never written over, and AppendRefused is
// returned with the file untouched.
inline constexpr int AppendRefused = -2;
inline constexpr const char* AppendRefusedText = "Data Follows Header, Not Appended!";
int AppendFirstRecord(shell::Session& session);

}  // namespace tabulon::structure
