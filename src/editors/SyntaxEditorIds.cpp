/*
 * Maps the Modes and Themes enumerators to the page's mode and theme ids by position in two fixed
 * tables. Each table's order therefore has to match its enum's order. Custom, and any other number
 * outside a table, gives the empty text.
 */
#include "editors/SyntaxEditorIds.h"

#include <array>

namespace SyntaxEditorIds {
namespace {

// The id at position i belongs to enumerator i. For example, Modes::CCpp is 11 and gives "c_cpp".
// The array's size is fixed by kModeCount, so a list with more names does not compile.
const std::array<const char*, kModeCount> kModeIds = {
    "abap", "abc", "actionscript", "ada", "apache_conf", "applescript", "asciidoc", "assembly_x86",
    "autohotkey", "batchfile", "bro", "c_cpp", "c9search", "cirru", "clojure", "cobol", "coffee",
    "coldfusion", "csharp", "css", "curly", "d", "dart", "diff", "django", "dockerfile", "dot", "drools",
    "eiffel", "ejs", "elixir", "elm", "erlang", "forth", "fortran", "ftl", "gcode", "gherkin", "gitignore",
    "glsl", "gobstones", "golang", "groovy", "haml", "handlebars", "haskell", "haskell_cabal", "haxe",
    "hjson", "html", "html_elixir", "html_ruby", "ini", "io", "jack", "jade", "java", "javascript", "json",
    "jsoniq", "jsp", "jsx", "julia", "kotlin", "latex", "lean", "less", "liquid", "lisp", "live_script",
    "livescript", "logiql", "lsl", "lua", "luapage", "lucene", "makefile", "markdown", "mask", "matlab",
    "maze", "mel", "mips_assembler", "mipsassembler", "mushcode", "mysql", "nix", "nsis", "objectivec",
    "ocaml", "pascal", "perl", "pgsql", "php", "plain_text", "powershell", "praat", "prolog", "properties",
    "protobuf", "python", "r", "razor", "rdoc", "rhtml", "rst", "ruby", "rust", "sass", "scad", "scala",
    "scheme", "scss", "sh", "sjs", "smarty", "snippets", "soy_template", "space", "sql", "sqlserver",
    "stylus", "svg", "swift", "swig", "tcl", "tex", "text", "textile", "toml", "tsx", "twig", "typescript",
    "vala", "vbscript", "velocity", "verilog", "vhdl", "wollok", "xml", "zazo", "xquery", "yaml",
};

// Same positional rule as the modes. For example, Themes::Chrome is 2 and gives "chrome".
const std::array<const char*, kThemeCount> kThemeIds = {
    "ambiance", "chaos", "chrome", "clouds", "clouds_midnight", "cobalt", "crimson_editor", "dawn",
    "dreamweaver", "eclipse", "github", "idle_fingers", "iplastic", "katzenmilch", "kr_theme", "kuroir",
    "merbivore", "merbivore_soft", "mono_industrial", "monokai", "pastel_on_dark", "solarized_dark",
    "solarized_light", "sqlserver", "terminal", "textmate", "tomorrow", "tomorrow_night",
    "tomorrow_night_blue", "tomorrow_night_bright", "tomorrow_night_eighties", "twilight", "vibrant_ink",
    "xcode",
};

} // namespace

QString modeId(Modes mode)
{
    const int index = static_cast<int>(mode);
    // Custom comes right after the last named mode, so its number equals kModeCount (143). It
    // fails this range check and yields an empty QString, as a negative number does.
    return index >= 0 && index < kModeCount ? QString::fromLatin1(kModeIds[static_cast<size_t>(index)]) : QString();
}

QString themeId(Themes theme)
{
    const int index = static_cast<int>(theme);
    // Themes::Custom is 34, equal to kThemeCount, so it gives the empty text as well.
    return index >= 0 && index < kThemeCount ? QString::fromLatin1(kThemeIds[static_cast<size_t>(index)]) : QString();
}

} // namespace SyntaxEditorIds
