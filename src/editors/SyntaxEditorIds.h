#pragma once
// The syntax editor's modes and themes: their numbers and the page's ids for them ("ace/mode/" or
// "ace/theme/" followed by the id names the page's module).

#include <QString>

namespace SyntaxEditorIds {

// 0 to 142 in the order of their ids; Custom is the mode named by the editor's ModeName.
enum class Modes : int {
    Abap, Abc, Actionscript, Ada, ApacheConf, Applescript, Asciidoc, AssemblyX86, Autohotkey, Batchfile, Bro,
    CCpp, C9search, Cirru, Clojure, Cobol, Coffee, Coldfusion, Csharp, Css, Curly, D, Dart, Diff, Django,
    Dockerfile, Dot, Drools, Eiffel, Ejs, Elixir, Elm, Erlang, Forth, Fortran, Ftl, Gcode, Gherkin,
    Gitignore, Glsl, Gobstones, Golang, Groovy, Haml, Handlebars, Haskell, HaskellCabal, Haxe, Hjson, Html,
    HtmlElixir, HtmlRuby, Ini, Io, Jack, Jade, Java, Javascript, Json, Jsoniq, Jsp, Jsx, Julia, Kotlin,
    Latex, Lean, Less, Liquid, Lisp, LiveScript, Livescript, Logiql, Lsl, Lua, Luapage, Lucene, Makefile,
    Markdown, Mask, Matlab, Maze, Mel, MipsAssembler, Mipsassembler, Mushcode, Mysql, Nix, Nsis, Objectivec,
    Ocaml, Pascal, Perl, Pgsql, Php, PlainText, Powershell, Praat, Prolog, Properties, Protobuf, Python, R,
    Razor, Rdoc, Rhtml, Rst, Ruby, Rust, Sass, Scad, Scala, Scheme, Scss, Sh, Sjs, Smarty, Snippets,
    SoyTemplate, Space, Sql, Sqlserver, Stylus, Svg, Swift, Swig, Tcl, Tex, Text, Textile, Toml, Tsx, Twig,
    Typescript, Vala, Vbscript, Velocity, Verilog, Vhdl, Wollok, Xml, Zazo, Xquery, Yaml,
    Custom,
};

// 0 to 33 in the order of their ids; Custom is the theme named by the editor's ThemeName.
enum class Themes : int {
    Ambiance, Chaos, Chrome, Clouds, CloudsMidnight, Cobalt, CrimsonEditor, Dawn, Dreamweaver, Eclipse,
    Github, IdleFingers, Iplastic, Katzenmilch, KrTheme, Kuroir, Merbivore, MerbivoreSoft, MonoIndustrial,
    Monokai, PastelOnDark, SolarizedDark, SolarizedLight, Sqlserver, Terminal, Textmate, Tomorrow,
    TomorrowNight, TomorrowNightBlue, TomorrowNightBright, TomorrowNightEighties, Twilight, VibrantInk,
    Xcode,
    Custom,
};

constexpr int kModeCount = 143;
constexpr int kThemeCount = 34;

// The page id of a mode or theme; the empty text for Custom and for any number without one.
QString modeId(Modes mode);
QString themeId(Themes theme);

} // namespace SyntaxEditorIds
