# src/abi/export_table.txt lists what the library exports (tools/gen writes it
# from src/indicators/table.toml). Every platform's form of it
# (module-definition files, the tests' row list, the Microsoft-name probe) is
# generated from it here, at configure time, so a new row takes effect with no
# other edit. The same reader checks a shipped copy against its DLL.
#
# A row is "ordinal name itanium-symbol microsoft-x64-symbol
# microsoft-x86-symbol"; lines starting with '#' are comments. The Microsoft
# names differ by target: x64 pointers carry the __ptr64 marker (QEA), x86 ones
# do not (QA).

# Rewrites `path` only when its contents change, so an unchanged table
# rebuilds nothing. (file(CONFIGURE) would expand the '@...@' inside the
# Microsoft names.)
function(kq_inds_write_if_changed path content)
  if(EXISTS "${path}")
    file(READ "${path}" old)
    if(old STREQUAL content)
      return()
    endif()
  endif()
  file(WRITE "${path}" "${content}")
endfunction()

# Sets `out_var` to the rows sorted by ordinal, each
# "ordinal|name|itanium|microsoft|microsoft_x86".
function(kq_inds_read_export_table table out_var)
  if(NOT CMAKE_SCRIPT_MODE_FILE)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${table}")
  endif()
  file(STRINGS "${table}" lines)
  set(rows "")
  set(ordinals "")
  set(names "")
  foreach(line IN LISTS lines)
    string(STRIP "${line}" line)
    if(line STREQUAL "" OR line MATCHES "^#")
      continue()
    endif()
    string(REGEX REPLACE "[ \t]+" ";" fields "${line}")
    list(LENGTH fields field_count)
    if(NOT field_count EQUAL 5)
      message(FATAL_ERROR "${table}: a row needs ordinal, name, Itanium, Microsoft x64 and Microsoft x86 symbol: '${line}'")
    endif()
    list(GET fields 0 ordinal)
    list(GET fields 1 name)
    list(GET fields 2 itanium)
    list(GET fields 3 microsoft)
    list(GET fields 4 microsoft_x86)
    if(NOT ordinal MATCHES "^[1-9][0-9]*$")
      message(FATAL_ERROR "${table}: ordinal '${ordinal}' is not a positive number")
    endif()
    if(NOT name MATCHES "^kq_[A-Za-z]+$")
      message(FATAL_ERROR "${table}: '${name}' is not an export name")
    endif()
    # The symbols must at least hold this name; the tests check the rest.
    foreach(symbol IN ITEMS "${itanium}" "${microsoft}" "${microsoft_x86}")
      string(FIND "${symbol}" "${name}" found)
      if(found EQUAL -1)
        message(FATAL_ERROR "${table}: '${symbol}' is not a symbol of ${name}")
      endif()
    endforeach()
    if(ordinal IN_LIST ordinals OR name IN_LIST names)
      message(FATAL_ERROR "${table}: ordinal ${ordinal} or name ${name} appears twice")
    endif()
    list(APPEND ordinals ${ordinal})
    list(APPEND names ${name})
    list(APPEND rows "${ordinal}|${name}|${itanium}|${microsoft}|${microsoft_x86}")
  endforeach()
  if(rows STREQUAL "")
    message(FATAL_ERROR "${table}: no exports")
  endif()
  list(SORT rows COMPARE NATURAL)
  # The host counts on ordinals 1 .. n, one per export.
  list(LENGTH rows row_count)
  foreach(expected RANGE 1 ${row_count})
    if(NOT expected IN_LIST ordinals)
      message(FATAL_ERROR "${table}: ordinals must run from 1 to ${row_count}; ${expected} is missing")
    endif()
  endforeach()
  set(${out_var} "${rows}" PARENT_SCOPE)
endfunction()

# Splits one row into `<prefix>_ordinal`, `_name`, `_itanium`, `_microsoft`
# (x64) and `_microsoft_x86`.
macro(kq_inds_split_export_row row prefix)
  string(REPLACE "|" ";" _kq_inds_fields "${row}")
  list(GET _kq_inds_fields 0 ${prefix}_ordinal)
  list(GET _kq_inds_fields 1 ${prefix}_name)
  list(GET _kq_inds_fields 2 ${prefix}_itanium)
  list(GET _kq_inds_fields 3 ${prefix}_microsoft)
  list(GET _kq_inds_fields 4 ${prefix}_microsoft_x86)
endmacro()

# The field of a row that holds the Microsoft name for a target with pointers
# of `pointer_size` bytes (CMAKE_SIZEOF_VOID_P): microsoft_x86 for 4, else microsoft.
function(kq_inds_microsoft_field pointer_size out_var)
  if(pointer_size EQUAL 4)
    set(${out_var} microsoft_x86 PARENT_SCOPE)
  else()
    set(${out_var} microsoft PARENT_SCOPE)
  endif()
endfunction()

# Sets `out_var` to one field (ordinal, name, itanium, microsoft or
# microsoft_x86) of every row, in ordinal order.
function(kq_inds_read_export_field table field out_var)
  if(NOT field MATCHES "^(ordinal|name|itanium|microsoft|microsoft_x86)$")
    message(FATAL_ERROR "an export row has no field '${field}'")
  endif()
  kq_inds_read_export_table("${table}" rows)
  set(values "")
  foreach(row IN LISTS rows)
    kq_inds_split_export_row("${row}" export)
    list(APPEND values "${export_${field}}")
  endforeach()
  set(${out_var} "${values}" PARENT_SCOPE)
endfunction()

# Writes both forms of the module-definition file for the target being
# configured (x64 or x86, by CMAKE_SIZEOF_VOID_P): `mingw_def` maps each
# Microsoft name onto the GCC symbol that defines it (MinGW; on x86 the linker
# adds the leading underscore of internal symbols itself), `plain_def` lists
# the Microsoft names alone, which a Microsoft compiler defines itself.
function(kq_inds_write_module_definitions table mingw_def plain_def)
  kq_inds_read_export_table("${table}" rows)
  kq_inds_microsoft_field("${CMAKE_SIZEOF_VOID_P}" microsoft)
  set(header "; Generated from src/abi/export_table.txt at configure time: edit the table, not this file.\nLIBRARY kq_inds.dll\nEXPORTS\n")
  set(mingw "${header}")
  set(plain "${header}")
  foreach(row IN LISTS rows)
    kq_inds_split_export_row("${row}" export)
    string(APPEND mingw "    ${export_${microsoft}}=${export_itanium} @${export_ordinal}\n")
    string(APPEND plain "    ${export_${microsoft}} @${export_ordinal}\n")
  endforeach()
  kq_inds_write_if_changed("${mingw_def}" "${mingw}")
  kq_inds_write_if_changed("${plain_def}" "${plain}")
endfunction()

# Writes the rows as C++ initialisers {ordinal, "name", "itanium", "microsoft"},
# for test programs that look the exports up at run time; "microsoft" is the
# name for the target being configured.
function(kq_inds_write_export_rows table output)
  kq_inds_read_export_table("${table}" rows)
  kq_inds_microsoft_field("${CMAKE_SIZEOF_VOID_P}" microsoft)
  set(text "// Generated from src/abi/export_table.txt at configure time.\n")
  foreach(row IN LISTS rows)
    kq_inds_split_export_row("${row}" export)
    string(APPEND text "{${export_ordinal}, \"${export_name}\", \"${export_itanium}\", \"${export_${microsoft}}\"},\n")
  endforeach()
  kq_inds_write_if_changed("${output}" "${text}")
endfunction()

# Writes a source file that takes the address of every export of the table,
# as declared in the public header: compiled for a Microsoft target, its
# undefined symbols are the names that compiler gives the declarations.
function(kq_inds_write_address_probe table output)
  kq_inds_read_export_table("${table}" rows)
  set(text "// Generated from src/abi/export_table.txt at configure time.\n#include \"kq_inds.h\"\n\n")
  string(APPEND text "using Entry = void (*)();\nextern const Entry kq_inds_addresses[];\nconst Entry kq_inds_addresses[] = {\n")
  foreach(row IN LISTS rows)
    kq_inds_split_export_row("${row}" export)
    string(APPEND text "    reinterpret_cast<Entry>(&${export_name}),\n")
  endforeach()
  string(APPEND text "};\n")
  kq_inds_write_if_changed("${output}" "${text}")
endfunction()

# Writes the module-definition file that GNU dlltool makes MinGW's import
# library from: each Itanium name, which MinGW g++ gives the public header's
# declarations, imported from the DLL under the Microsoft name it exports
# ("itanium == microsoft"). dlltool adds i686's leading underscore itself.
function(kq_inds_write_mingw_import_definitions table output)
  kq_inds_read_export_table("${table}" rows)
  kq_inds_microsoft_field("${CMAKE_SIZEOF_VOID_P}" microsoft)
  set(text "; Generated from src/abi/export_table.txt at configure time: edit the table, not this file.\n")
  string(APPEND text "LIBRARY kq_inds.dll\nEXPORTS\n")
  foreach(row IN LISTS rows)
    kq_inds_split_export_row("${row}" export)
    string(APPEND text "    ${export_itanium} == ${export_${microsoft}}\n")
  endforeach()
  kq_inds_write_if_changed("${output}" "${text}")
endfunction()

# The same for C through kq_inds_c.h: compiled by clang for a Microsoft
# target, its undefined symbols are the names the header's asm labels give.
function(kq_inds_write_c_address_probe table output)
  kq_inds_read_export_table("${table}" rows)
  set(text "// Generated from src/abi/export_table.txt at configure time.\n#include \"kq_inds_c.h\"\n\n")
  string(APPEND text "typedef void (*entry)(void);\nextern const entry kq_inds_addresses[];\n")
  string(APPEND text "const entry kq_inds_addresses[] = {\n")
  foreach(row IN LISTS rows)
    kq_inds_split_export_row("${row}" export)
    string(APPEND text "    (entry)&${export_name},\n")
  endforeach()
  string(APPEND text "};\n")
  kq_inds_write_if_changed("${output}" "${text}")
endfunction()
