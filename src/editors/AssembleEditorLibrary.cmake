# cmake -DACE_DIR=... -DJQUERY_FILE=... -DZAZO_MODE=... -DOUTPUT=... [-DCORE=src|src-min]
#       [-DNODE=... -DDROP_SCRIPT=...] -P AssembleEditorLibrary.cmake
# Joins the syntax editor's page library in its fixed order. Fails when a listed part is missing or
# when a part holds "</script", which would end the page's script element early.
# CORE picks ACE's core script: "src-min" (the default) the minified one, "src" the unminified one
# the program carried before, which the editor benchmark keeps as its reference. With NODE and
# DROP_SCRIPT (DropRepeatedModules.js) the module definitions that repeat an earlier one exactly
# are left out of the joined text.

set(EXTENSIONS beautify chromevox elastic_tabstops_lite emmet error_marker keybinding_menu language_tools
  linking modelist old_ie searchbox settings_menu spellcheck split static_highlight statusbar textarea
  themelist whitespace)
set(KEYBINDINGS emacs vim)
# "text" is the core's own mode; "zazo" is ours and goes right after "xml".
set(MODES abap abc actionscript ada apache_conf applescript asciidoc assembly_x86 autohotkey batchfile
  bro c9search c_cpp cirru clojure cobol coffee coldfusion csharp css curly d dart diff django dockerfile
  dot drools eiffel ejs elixir elm erlang forth fortran ftl gcode gherkin gitignore glsl gobstones golang
  groovy haml handlebars haskell haskell_cabal haxe hjson html html_elixir html_ruby ini io jack jade java
  javascript json jsoniq jsp jsx julia kotlin latex lean less liquid lisp live_script livescript logiql
  lsl lua luapage lucene makefile markdown mask matlab maze mel mips_assembler mipsassembler mushcode
  mysql nix nsis objectivec ocaml pascal perl pgsql php plain_text powershell praat prolog properties
  protobuf python r razor rdoc rhtml rst ruby rust sass scad scala scheme scss sh sjs smarty snippets
  soy_template space sql sqlserver stylus svg swift swig tcl tex textile toml tsx twig typescript
  vala vbscript velocity verilog vhdl wollok xml zazo xquery yaml)
set(THEMES ambiance chaos chrome clouds clouds_midnight cobalt crimson_editor dawn dreamweaver eclipse
  github idle_fingers iplastic katzenmilch kr_theme kuroir merbivore merbivore_soft mono_industrial
  monokai pastel_on_dark solarized_dark solarized_light sqlserver terminal textmate tomorrow
  tomorrow_night tomorrow_night_blue tomorrow_night_bright tomorrow_night_eighties twilight vibrant_ink
  xcode)
set(WORKERS coffee css html javascript json lua php xml xquery)

if(NOT DEFINED CORE)
  set(CORE src-min)
endif()
if(NOT CORE MATCHES "^(src|src-min)$")
  message(FATAL_ERROR "CORE must be src or src-min, not ${CORE}")
endif()
set(parts ${JQUERY_FILE} ${ACE_DIR}/${CORE}/ace.js)
foreach(name ${EXTENSIONS})
  list(APPEND parts ${ACE_DIR}/src-min/ext-${name}.js)
endforeach()
foreach(name ${KEYBINDINGS})
  list(APPEND parts ${ACE_DIR}/src-min/keybinding-${name}.js)
endforeach()
foreach(name ${MODES})
  if(name STREQUAL "zazo")
    list(APPEND parts ${ZAZO_MODE})
  else()
    list(APPEND parts ${ACE_DIR}/src-min/mode-${name}.js)
  endif()
endforeach()
foreach(name ${THEMES})
  list(APPEND parts ${ACE_DIR}/src-min/theme-${name}.js)
endforeach()
foreach(name ${WORKERS})
  list(APPEND parts ${ACE_DIR}/src-min/worker-${name}.js)
endforeach()

set(missing "")
foreach(part ${parts})
  if(NOT EXISTS ${part})
    list(APPEND missing ${part})
  endif()
endforeach()
if(missing)
  message(FATAL_ERROR "The syntax editor's page library is incomplete; missing: ${missing}")
endif()

set(partial ${OUTPUT}.partial)
file(WRITE ${partial} "")
foreach(part ${parts})
  file(READ ${part} text)
  string(TOLOWER "${text}" lowered)
  string(FIND "${lowered}" "</script" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "${part} holds \"</script\" at ${at}; it would end the page's script element")
  endif()
  if(NOT NODE)
    # A part may end in a line comment: the next one starts on a line of its own.
    file(APPEND ${partial} "${text}\n")
  endif()
endforeach()
if(NODE)
  # Leaving text out cannot make a "</script" where the parts had none.
  string(REPLACE ";" "\n" list "${parts}")
  file(WRITE ${OUTPUT}.parts "${list}\n")
  execute_process(COMMAND ${NODE} ${DROP_SCRIPT} ${partial} ${OUTPUT}.parts RESULT_VARIABLE failed)
  file(REMOVE ${OUTPUT}.parts)
  if(failed)
    file(REMOVE ${partial})
    message(FATAL_ERROR "Leaving out the repeated modules failed: ${failed}")
  endif()
endif()
file(RENAME ${partial} ${OUTPUT})
