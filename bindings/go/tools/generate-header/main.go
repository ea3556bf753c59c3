// Command generate-header writes the Go package's results.go and the .NET package's Results.cs,
// each binding's copy of what include/vitrine.h defines: the exports' names, the flags the
// library is loaded with, the time bounds of a host's retries, and every result code of the header's table with its name, meaning
// and advice flags, beside the comment on its constant. With -check it writes nothing and fails
// when a file is not what the header gives, so that they cannot drift.
//
//	go run ./tools/generate-header [-check] [-header HEADER] [-go FILE] [-cs FILE]
//
// An empty -go or -cs leaves that file alone.
package main

import (
	"bytes"
	"flag"
	"fmt"
	"go/format"
	"html"
	"os"
	"path/filepath"
	"regexp"
	"strconv"
	"strings"
)

// loadFlagValues are the LoadLibraryExW flags the header may name, as libloaderapi.h has them.
var loadFlagValues = map[string]int{
	"LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR": 0x100,
	"LOAD_LIBRARY_SEARCH_SYSTEM32":     0x800,
}

// result is one code of the header's table.
type result struct {
	Code                  int
	Name, Meaning, Advice string
	Flags                 int
}

// header is what the package copies from vitrine.h.
type header struct {
	Names     map[string]string
	LoadFlags int
	Bounds    []bound
	Results   []result
}

// bound is one VITRINE_BOUND_*_MS of the header, in milliseconds.
type bound struct {
	Name string // the part between VITRINE_BOUND_ and _MS
	Ms   int
}

var (
	nameDefine  = regexp.MustCompile(`(?m)^#define VITRINE_NAME_(\w+) "([^"]+)"`)
	flagsDefine = regexp.MustCompile(`(?m)^#define VITRINE_LOAD_FLAGS (.+)$`)
	boundDefine = regexp.MustCompile(`(?m)^#define VITRINE_BOUND_(\w+)_MS (\d+)$`)
	resultEnum  = regexp.MustCompile(`enum VitrineResult\s*\{([\s\S]*?)\};`)
	adviceEnum  = regexp.MustCompile(`enum VitrineAdvice\s*\{([\s\S]*?)\};`)
	// A comment is the member's when it starts on the member's line; others head a group.
	member     = regexp.MustCompile(`(VITRINE_\w+)\s*=\s*(-?\d+)[ \t]*,?[ \t]*(?:/\*([\s\S]*?)\*/)?`)
	tableBody  = regexp.MustCompile(`table\[\]\s*=\s*\{([\s\S]*?)\};`)
	tableEntry = regexp.MustCompile(`\{\s*(VITRINE_\w+)\s*,\s*"(\w+)"\s*,\s*((?:"[^"]*"\s*)+),\s*([\w|\s]+?)\s*\}`)
	literal    = regexp.MustCompile(`"([^"]*)"`)
	space      = regexp.MustCompile(`\s+`)
)

// parse reads the header's names, load flags, advice flags and result table; every constant of
// enum VitrineResult must have exactly one entry in the table under its own name.
func parse(text string) (*header, error) {
	h := &header{Names: map[string]string{}}
	for _, m := range nameDefine.FindAllStringSubmatch(text, -1) {
		h.Names[m[1]] = m[2]
	}
	for _, key := range []string{"CAPTURE", "INIT_V2", "INIT_V1", "PAUSE"} {
		if h.Names[key] == "" {
			return nil, fmt.Errorf("no VITRINE_NAME_%s in the header", key)
		}
	}
	define := flagsDefine.FindStringSubmatch(text)
	if define == nil {
		return nil, fmt.Errorf("no VITRINE_LOAD_FLAGS in the header")
	}
	for _, word := range strings.Split(define[1], "|") {
		value, ok := loadFlagValues[strings.TrimSpace(word)]
		if !ok {
			return nil, fmt.Errorf("VITRINE_LOAD_FLAGS: unknown flag %s", strings.TrimSpace(word))
		}
		h.LoadFlags |= value
	}
	for _, m := range boundDefine.FindAllStringSubmatch(text, -1) {
		ms, _ := strconv.Atoi(m[2])
		h.Bounds = append(h.Bounds, bound{m[1], ms})
	}
	for _, key := range []string{"CAPTURE_GIVE_UP", "INIT_GIVE_UP"} {
		if !h.hasBound(key) {
			return nil, fmt.Errorf("no VITRINE_BOUND_%s_MS in the header", key)
		}
	}
	advice := map[string]int{"0": 0}
	body := adviceEnum.FindStringSubmatch(text)
	if body == nil {
		return nil, fmt.Errorf("no enum VitrineAdvice in the header")
	}
	for _, m := range member.FindAllStringSubmatch(body[1], -1) {
		advice[m[1]], _ = strconv.Atoi(m[2])
	}
	body = resultEnum.FindStringSubmatch(text)
	if body == nil {
		return nil, fmt.Errorf("no enum VitrineResult in the header")
	}
	codes := map[string]int{}
	comments := map[string]string{}
	var order []string
	for _, m := range member.FindAllStringSubmatch(body[1], -1) {
		codes[m[1]], _ = strconv.Atoi(m[2])
		comments[m[1]] = strings.TrimSpace(space.ReplaceAllString(m[3], " "))
		order = append(order, m[1])
	}
	table := tableBody.FindStringSubmatch(text)
	if table == nil {
		return nil, fmt.Errorf("no result table in the header")
	}
	entries := map[string]result{}
	for _, m := range tableEntry.FindAllStringSubmatch(table[1], -1) {
		if m[1] != m[2] {
			return nil, fmt.Errorf("the table's entry of %s is named %s", m[1], m[2])
		}
		if _, twice := entries[m[1]]; twice {
			return nil, fmt.Errorf("the table has %s twice", m[1])
		}
		var meaning strings.Builder
		for _, part := range literal.FindAllStringSubmatch(m[3], -1) {
			meaning.WriteString(part[1])
		}
		flags := 0
		for _, word := range strings.Split(m[4], "|") {
			value, ok := advice[strings.TrimSpace(word)]
			if !ok {
				return nil, fmt.Errorf("%s: unknown advice %s", m[1], strings.TrimSpace(word))
			}
			flags |= value
		}
		entries[m[1]] = result{Name: m[1], Meaning: meaning.String(), Flags: flags}
	}
	if len(entries) != len(order) {
		return nil, fmt.Errorf("the table has %d entries, enum VitrineResult %d constants", len(entries), len(order))
	}
	for _, name := range order {
		entry, ok := entries[name]
		if !ok {
			return nil, fmt.Errorf("%s is not in the table", name)
		}
		entry.Code, entry.Advice = codes[name], comments[name]
		h.Results = append(h.Results, entry)
	}
	return h, nil
}

// hasBound tells whether the header defines VITRINE_BOUND_<name>_MS.
func (h *header) hasBound(name string) bool {
	for _, b := range h.Bounds {
		if b.Name == name {
			return true
		}
	}
	return false
}

// identifier is a constant's Go name: VITRINE_CAPTURE_TIMEOUT is CaptureTimeout.
func identifier(name string) string {
	var out strings.Builder
	for _, word := range strings.Split(strings.TrimPrefix(name, "VITRINE_"), "_") {
		out.WriteString(word[:1] + strings.ToLower(word[1:]))
	}
	return out.String()
}

// renderGo gives the formatted text of results.go.
func renderGo(h *header) ([]byte, error) {
	var b bytes.Buffer
	b.WriteString("// Code generated from include/vitrine.h by tools/generate-header; DO NOT EDIT.\n\n")
	b.WriteString("package vitrine\n\n")
	b.WriteString("// The exports' names.\nconst (\n")
	for _, key := range []string{"CAPTURE", "INIT_V2", "INIT_V1", "PAUSE"} {
		fmt.Fprintf(&b, "\tname%s = %q\n", identifier("VITRINE_"+key), h.Names[key])
	}
	b.WriteString(")\n\n")
	fmt.Fprintf(&b, "// loadFlags is VITRINE_LOAD_FLAGS: the library's dependencies from System32 only.\n")
	fmt.Fprintf(&b, "const loadFlags = 0x%x\n\n", h.LoadFlags)
	b.WriteString("// The bounds of a host's retries in milliseconds, counted from the first failure of a row.\nconst (\n")
	for _, bound := range h.Bounds {
		fmt.Fprintf(&b, "\tbound%sMs = %d\n", identifier("VITRINE_"+bound.Name), bound.Ms)
	}
	b.WriteString(")\n\n")
	b.WriteString("// The result codes of DXGI_Init and DXGI_Capture.\nconst (\n")
	for _, r := range h.Results {
		fmt.Fprintf(&b, "\t%s Result = %d\n", identifier(r.Name), r.Code)
	}
	b.WriteString(")\n\n")
	b.WriteString("// results holds each code's name, meaning, advice flags and the header's comment.\n")
	b.WriteString("var results = map[Result]resultInfo{\n")
	for _, r := range h.Results {
		fmt.Fprintf(&b, "\t%s: {%q, %q, %d, %q},\n", identifier(r.Name), r.Name, r.Meaning, r.Flags, r.Advice)
	}
	b.WriteString("}\n")
	return format.Source(b.Bytes())
}

// csString is s as a C# string literal.
func csString(s string) string {
	return strconv.Quote(s) // the header's text is ASCII without escapes C# reads otherwise
}

// renderCs gives the text of Results.cs.
func renderCs(h *header) ([]byte, error) {
	var b bytes.Buffer
	b.WriteString("// Generated from include/vitrine.h by bindings/go/tools/generate-header; do not edit.\n")
	b.WriteString("namespace Vitrine\n{\n")
	b.WriteString("    /// <summary>The result codes of DXGI_Init and DXGI_Capture, as vitrine.h names them.</summary>\n")
	b.WriteString("    public enum Result\n    {\n")
	for _, r := range h.Results {
		fmt.Fprintf(&b, "        /// <summary>%s</summary>\n", html.EscapeString(r.Meaning))
		fmt.Fprintf(&b, "        %s = %d,\n", identifier(r.Name), r.Code)
	}
	b.WriteString("    }\n\n")
	b.WriteString("    internal static partial class Header\n    {\n")
	for _, key := range []string{"CAPTURE", "INIT_V2", "INIT_V1", "PAUSE"} {
		fmt.Fprintf(&b, "        internal const string Name%s = %s;\n", identifier("VITRINE_"+key), csString(h.Names[key]))
	}
	fmt.Fprintf(&b, "        internal const uint LoadFlags = 0x%x;\n\n", h.LoadFlags)
	b.WriteString("        // The bounds of a host's retries in milliseconds, counted from the first failure of a row.\n")
	for _, bound := range h.Bounds {
		fmt.Fprintf(&b, "        internal const int Bound%sMs = %d;\n", identifier("VITRINE_"+bound.Name), bound.Ms)
	}
	b.WriteString("\n")
	b.WriteString("        /// <summary>Each code's name, meaning, advice flags and the header's comment.</summary>\n")
	b.WriteString("        internal static readonly ResultInfo[] Results =\n        {\n")
	for _, r := range h.Results {
		fmt.Fprintf(&b, "            new ResultInfo(Result.%s, %s, %s, %d,\n                %s),\n",
			identifier(r.Name), csString(r.Name), csString(r.Meaning), r.Flags, csString(r.Advice))
	}
	b.WriteString("        };\n    }\n}\n")
	return b.Bytes(), nil
}

// fail ends the program with the error.
func fail(err error) {
	fmt.Fprintln(os.Stderr, "generate-header:", err)
	os.Exit(1)
}

func main() {
	here, _ := os.Getwd()
	check := flag.Bool("check", false, "fail when a file differs from what the header gives")
	path := flag.String("header", filepath.Join(here, "..", "..", "include", "vitrine.h"), "vitrine.h")
	goFile := flag.String("go", filepath.Join(here, "results.go"), "the Go file")
	csFile := flag.String("cs", filepath.Join(here, "..", "dotnet", "Vitrine.Capture", "Results.cs"), "the C# file")
	flag.Parse()
	text, err := os.ReadFile(*path)
	if err != nil {
		fail(err)
	}
	h, err := parse(string(text))
	if err != nil {
		fail(err)
	}
	differ := false
	for _, out := range []struct {
		file   string
		render func(*header) ([]byte, error)
	}{{*goFile, renderGo}, {*csFile, renderCs}} {
		if out.file == "" {
			continue
		}
		text, err := out.render(h)
		if err != nil {
			fail(err)
		}
		if !*check {
			if err := os.WriteFile(out.file, text, 0o644); err != nil {
				fail(err)
			}
		} else if current, err := os.ReadFile(out.file); err != nil || !bytes.Equal(current, text) {
			fmt.Fprintf(os.Stderr, "%s differs from what %s gives: run go generate in bindings/go\n", out.file, *path)
			differ = true
		}
	}
	if differ {
		os.Exit(1)
	}
}
