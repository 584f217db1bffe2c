# Reads a built transit.dll with objdump and checks what a Windows host relies on:
#   cmake -DOBJDUMP=<objdump> -DDLL=<transit.dll> -DMACHINE=x64|x86 [-DFORM_CLASS=Win32|None]
#         -P check_dll.cmake
# - the machine, and a version resource;
# - the export table: PT_Initialize, PT_ProcessMessage and PT_Finalize by these plain names, and
#   nothing else;
# - the imports: system DLLs only (no C or C++ runtime, no winpthreads beside the DLL); the
#   forms' USER32, GDI32 and COMCTL32 among them (required when the DLL has the Win32 forms), but
#   never the RichEdit library, which the forms load at run time;
# - x86: each export is stdcall, the callee popping its arguments (ret $0x14, $0x10, $0x4).
cmake_minimum_required(VERSION 3.25)
foreach(var OBJDUMP DLL MACHINE)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "${var} not given")
  endif()
endforeach()

execute_process(COMMAND ${OBJDUMP} -p ${DLL} OUTPUT_VARIABLE headers RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "objdump -p ${DLL} failed")
endif()
set(failures "")

# The machine.
if(MACHINE STREQUAL "x64")
  set(machine_line "file format pei-x86-64\n")
else()
  set(machine_line "file format pei-i386\n")
endif()
if(NOT headers MATCHES "${machine_line}")
  string(APPEND failures "machine is not ${MACHINE}\n")
endif()

# The export table: the name pointer table lists the names, and the address table their RVAs.
string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table[^\n]*\n(([ \t]+\\[[ 0-9]+\\][^\n]*\n)*)"
       names_block "${headers}")
set(names_block "${CMAKE_MATCH_1}")
# CMake lists treat brackets specially, so "[   1] name" rows become "1 name" first.
string(REGEX REPLACE "\\[[ ]*([0-9]+)\\]" "\\1" names_block "${names_block}")
string(REGEX REPLACE "\\[[ ]*([0-9]+)\\]" "\\1" headers_plain "${headers}")
string(REGEX MATCHALL "[0-9]+[ \t]+[^ \t\n]+" name_rows "${names_block}")
set(exports "")
foreach(row IN LISTS name_rows)
  string(REGEX REPLACE "^[0-9]+[ \t]+" "" name "${row}")
  list(APPEND exports "${name}")
endforeach()
list(SORT exports)
if(NOT exports STREQUAL "PT_Finalize;PT_Initialize;PT_ProcessMessage")
  string(APPEND failures "exports are [${exports}], not the three entry points by plain name\n")
endif()

# The version resource: the resource type table holds type 16 (RT_VERSION).
if(NOT headers MATCHES "Resource Directory section:\n[^\n]*Type Table[^\n]*\n([^\n]*Entry: ID: 0x[0-9a-f]+[^\n]*\n)*[^\n]*Entry: ID: 0x000010,")
  string(APPEND failures "no version resource\n")
endif()

# The imports.
string(REGEX MATCHALL "DLL Name: [^\n]+" import_lines "${headers}")
set(allowed kernel32.dll msvcrt.dll user32.dll advapi32.dll gdi32.dll shell32.dll ole32.dll
            oleaut32.dll comctl32.dll comdlg32.dll ws2_32.dll version.dll)
set(imports "")
foreach(line IN LISTS import_lines)
  string(REGEX REPLACE "^DLL Name: " "" dll "${line}")
  string(STRIP "${dll}" dll)
  string(TOLOWER "${dll}" lower)
  list(APPEND imports "${dll}")
  if(lower MATCHES "^(msftedit|riched20|riched32)\\.dll$")
    string(APPEND failures "imports ${dll}, which the forms must load at run time\n")
  elseif(NOT lower IN_LIST allowed)
    string(APPEND failures "imports ${dll}, which is not a system DLL\n")
  endif()
endforeach()
if(NOT imports)
  string(APPEND failures "no import table found\n")
endif()
if(FORM_CLASS STREQUAL "Win32")
  string(TOLOWER "${imports}" lower_imports)
  foreach(dll user32.dll gdi32.dll comctl32.dll)
    if(NOT dll IN_LIST lower_imports)
      string(APPEND failures "does not import ${dll}: the Win32 forms are missing\n")
    endif()
  endforeach()
endif()

# x86: the first return of each export pops its arguments (stdcall).
if(MACHINE STREQUAL "x86")
  string(REGEX MATCH "ImageBase[ \t]+([0-9a-fA-F]+)" _ "${headers}")
  math(EXPR image_base "0x${CMAKE_MATCH_1}" OUTPUT_FORMAT HEXADECIMAL)
  string(REGEX MATCH "Export Address Table -- [^\n]*\n(([ \t]+[0-9]+ \\+base[0-9 ]+[^\n]*\n)*)"
         rva_block "${headers_plain}")
  set(rva_block "${CMAKE_MATCH_1}")
  # The address table is in ordinal order, the name table in name order; the name table's
  # row number is the entry's index in the address table.
  foreach(entry "PT_Initialize;0x14" "PT_ProcessMessage;0x10" "PT_Finalize;0x4")
    list(GET entry 0 name)
    list(GET entry 1 pops)
    set(index "")
    foreach(row IN LISTS name_rows)
      if(row MATCHES "^([0-9]+)[ \t]+${name}$")
        set(index ${CMAKE_MATCH_1})
      endif()
    endforeach()
    if(index STREQUAL "" OR NOT rva_block MATCHES "[ \t]${index} \\+base[ ]*[0-9]+[ \t]+([0-9a-fA-F]+)")
      string(APPEND failures "no address for ${name}\n")
      continue()
    endif()
    math(EXPR start "${image_base} + 0x${CMAKE_MATCH_1}" OUTPUT_FORMAT HEXADECIMAL)
    math(EXPR stop "${start} + 0x200" OUTPUT_FORMAT HEXADECIMAL)
    execute_process(COMMAND ${OBJDUMP} -d --no-show-raw-insn --start-address=${start}
                            --stop-address=${stop} ${DLL}
                    OUTPUT_VARIABLE code)
    string(REGEX MATCH "[ \t]ret[lw]?[ \t]*(\\$0x[0-9a-f]+)?" first_ret "${code}")
    set(popped "${CMAKE_MATCH_1}")
    if(NOT popped STREQUAL "$${pops}")
      string(APPEND failures "${name} returns with '${first_ret}', not ret $${pops}\n")
    endif()
  endforeach()
endif()

if(failures)
  message(FATAL_ERROR "${DLL}:\n${failures}")
endif()
message(STATUS "${DLL}: ${MACHINE}; exports ${exports}; imports ${imports}")
