# Assembles the web page (cmake -P): copies kalvor2.wasm, note.txt, the icon and the manifest,
# writes the palette into the style sheet and the wasm's integrity hash into the module, then
# the module's and the style sheet's into index.html, so that the browser loads each only with
# the bytes the build made, and last the service worker with its cache named after the hashes
# of them all.
#   -DSOURCE_DIR=<project>  -DWASM=<kalvor2.wasm>  -DOUT_DIR=<page folder>

# "sha384-" and the base64 of the SHA-384 digest of `file`.
function(integrity file out)
  file(SHA384 ${file} hex)
  set(alphabet "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/")
  set(text "")
  string(LENGTH "${hex}" length)  # 96 digits: 48 bytes, 16 groups of three, no padding
  math(EXPR last "${length} - 1")
  foreach(at RANGE 0 ${last} 6)
    string(SUBSTRING "${hex}" ${at} 6 group)
    math(EXPR bits "0x${group}")
    foreach(shift 18 12 6 0)
      math(EXPR index "(${bits} >> ${shift}) & 63")
      string(SUBSTRING "${alphabet}" ${index} 1 letter)
      string(APPEND text "${letter}")
    endforeach()
  endforeach()
  set(${out} "sha384-${text}" PARENT_SCOPE)
endfunction()

# The style sheet's colours, from the program's one palette (src/base/palette.hpp): its
# sixteen {0xRR, 0xGG, 0xBB} rows as custom properties, and the cell classes that use them;
# `${out}_hex` is the list of the sixteen as "#RRGGBB".
function(palette_css out)
  file(READ ${SOURCE_DIR}/src/base/palette.hpp header)
  string(REGEX MATCH "kVgaPalette = {{[^;]*}};" table "${header}")
  string(REGEX MATCHALL "{0x[0-9A-F][0-9A-F], 0x[0-9A-F][0-9A-F], 0x[0-9A-F][0-9A-F]}" rows "${table}")
  list(LENGTH rows count)
  if(NOT count EQUAL 16)
    message(FATAL_ERROR "src/base/palette.hpp: kVgaPalette has ${count} rows of the form {0xRR, 0xGG, 0xBB}, not 16")
  endif()
  set(properties ":root {\n")
  set(classes "")
  set(hexes "")
  set(colour 0)
  foreach(row IN LISTS rows)
    string(REGEX REPLACE "{0x(..), 0x(..), 0x(..)}" "#\\1\\2\\3" hex "${row}")
    list(APPEND hexes "${hex}")
    string(APPEND properties "  --pc${colour}: ${hex};\n")
    string(APPEND classes ".f${colour} { color: var(--pc${colour}); }")
    if(colour LESS 8)
      string(APPEND classes "  .b${colour} { background: var(--pc${colour}); }")
    endif()
    string(APPEND classes "\n")
    math(EXPR colour "${colour} + 1")
  endforeach()
  string(APPEND properties "}\n")
  set(${out} "${properties}${classes}" PARENT_SCOPE)
  set(${out}_hex "${hexes}" PARENT_SCOPE)
endfunction()

# Replaces each "@KALVOR_PC<n>@" in the variable named `variable` by colour n of the palette, as the
# icon's, the manifest's and the page's own theme colours are written.
function(fill_palette variable hexes)
  set(value "${${variable}}")
  set(colour 0)
  foreach(hex IN LISTS hexes)
    string(REPLACE "@KALVOR_PC${colour}@" "${hex}" value "${value}")
    math(EXPR colour "${colour} + 1")
  endforeach()
  if(value MATCHES "@KALVOR_PC[0-9]+@")
    message(FATAL_ERROR "web/: a colour past the palette's sixteen")
  endif()
  set(${variable} "${value}" PARENT_SCOPE)
endfunction()

# Copies web/`name` to the page's folder with the palette's colours filled in.
function(copy_with_palette name hexes)
  file(READ ${SOURCE_DIR}/web/${name} content)
  fill_palette(content "${hexes}")
  file(WRITE ${OUT_DIR}/${name} "${content}")
endfunction()

file(MAKE_DIRECTORY ${OUT_DIR})
file(COPY_FILE ${WASM} ${OUT_DIR}/kalvor2.wasm ONLY_IF_DIFFERENT)
file(COPY_FILE ${SOURCE_DIR}/note.txt ${OUT_DIR}/note.txt ONLY_IF_DIFFERENT)
palette_css(palette)
file(READ ${SOURCE_DIR}/web/kalvor2.css style)
string(REPLACE "/* @KALVOR_PALETTE@ */\n" "${palette}" style "${style}")
file(WRITE ${OUT_DIR}/kalvor2.css "${style}")
copy_with_palette(icon.svg "${palette_hex}")
copy_with_palette(manifest.webmanifest "${palette_hex}")

integrity(${OUT_DIR}/kalvor2.wasm wasm_hash)
file(READ ${SOURCE_DIR}/web/kalvor2.js module)
string(REPLACE "@KALVOR_WASM_INTEGRITY@" "${wasm_hash}" module "${module}")
file(WRITE ${OUT_DIR}/kalvor2.js "${module}")

integrity(${OUT_DIR}/kalvor2.js module_hash)
integrity(${OUT_DIR}/kalvor2.css style_hash)
file(READ ${SOURCE_DIR}/web/index.html page)
string(REPLACE "@KALVOR_MODULE_INTEGRITY@" "${module_hash}" page "${page}")
string(REPLACE "@KALVOR_STYLE_INTEGRITY@" "${style_hash}" page "${page}")
fill_palette(page "${palette_hex}")
file(WRITE ${OUT_DIR}/index.html "${page}")

# The service worker's cache is named after every file it keeps, so that a new build (any
# byte of it) replaces the cached page as a whole.
set(hashes "")
foreach(name index.html kalvor2.js kalvor2.css kalvor2.wasm note.txt icon.svg manifest.webmanifest)
  file(SHA256 ${OUT_DIR}/${name} hash)
  string(APPEND hashes "${hash}")
endforeach()
string(SHA256 version "${hashes}")
string(SUBSTRING "${version}" 0 16 version)
file(READ ${SOURCE_DIR}/web/sw.js worker)
string(REPLACE "@KALVOR_CACHE_VERSION@" "${version}" worker "${worker}")
file(WRITE ${OUT_DIR}/sw.js "${worker}")
