#pragma once

#include <string>
#include <vector>

#include "dbf/table.h"
#include "platform/files.h"

namespace tabulon::dbf {

// The path of the database container a table names in its backlink (the 263 bytes after
// the descriptors of a Visual FoxPro table), relative to the table's directory with "/"
// for "\"; empty for a free table or a table without a backlink.
std::string ContainerLink(platform::File& file, const Table& table);

// The long names of a table's fields as its database container keeps them: entry i is
// field i's name (entry 0 empty). The container is itself a table: its records of type
// "Table" name the tables, and its records of type "Field" whose parent is a table's
// record name that table's fields in field order. Empty when the table names no
// container, the container cannot be read, or it does not name exactly the table's
// field count. The container's name is looked up in either case when the exact one is
// not there: the backlink keeps the name as the writer's system spelled it.
std::vector<std::string> ContainerFieldNames(const platform::Files& files, platform::File& file,
                                             const Table& table);

}  // namespace tabulon::dbf
