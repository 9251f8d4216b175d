#pragma once

#include <QLatin1StringView>

// The names of the database protocols as the [DB] Protocol key takes them and the writer tells
// them apart. Their order in the INI file's list is that of databaseProtocols().
namespace DatabaseProtocol {
inline constexpr QLatin1StringView Sqlite{"sqlite-3"};
inline constexpr QLatin1StringView MariaDb{"MariaDB-10"};
inline constexpr QLatin1StringView MySql{"mysql-5"};
inline constexpr QLatin1StringView Postgres{"postgresql-9"};
inline constexpr QLatin1StringView SqlServer{"FreeTDS_MsSQL>=2005"};
inline constexpr QLatin1StringView Ado{"ado"};
inline constexpr QLatin1StringView Asa{"asa"};
inline constexpr QLatin1StringView Firebird{"firebird"};
inline constexpr QLatin1StringView InterBase{"interbase"};
inline constexpr QLatin1StringView Oracle{"oracle"};
inline constexpr QLatin1StringView Sybase{"sybase"};
} // namespace DatabaseProtocol
