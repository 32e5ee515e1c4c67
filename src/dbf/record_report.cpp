/*
 * Reads a record, shows a message box on failure and still returns the error code.
 */
#include "dbf/record_access.h"
#include "ui/prompts.h"

namespace tabulon::dbf {

int ReadRecordReported(ui::Ui& ui, Table& table, int32_t recordNumber) {
  const int error = ReadRecord(table, recordNumber);
  if (error != 0) ui::MessageBox(ui, ReadErrorText(recordNumber), 2);
  return error;
}

}  // namespace tabulon::dbf
