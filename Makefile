# The two commands of the README: `make demo` and `make test`. Each target
# first asks tools/install-deps for what it needs; that installs what is
# missing (Debian, as root) and passes quietly when nothing is.
PRESETS := native asan win32 win64
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 600

.PHONY: deps dist test test-repeat demo bench fuzz fuzz-smoke mutate format format-check check-layers clean reproducible $(addprefix build-,$(PRESETS))

deps:
	@tools/install-deps

# Configured once; CMake re-runs itself when a CMakeLists.txt changes.
$(addprefix build-,$(PRESETS)): build-%:
	@tools/install-deps $*
	@[ -f build/$*/build.ninja ] || cmake --preset $* >/dev/null
	cmake --build --preset $* -j $(JOBS)

dist: build-win32 build-win64
	mkdir -p dist/x86 dist/x64
	cp build/win32/startup/Quillmere.exe dist/x86/
	cp build/win64/startup/Quillmere.exe dist/x64/
	cp build/win32/tool/QuillmereTool.exe dist/x86/
	cp build/win64/tool/QuillmereTool.exe dist/x64/

# Each stage timed; at the end, or at the first that fails, the time of each.
STAGE = @tools/stage build/test-stages.txt
test:
	@rm -f build/test-stages.txt
	$(STAGE) build $(MAKE) --no-print-directory format-check check-layers $(addprefix build-,$(PRESETS)) dist
	@tools/install-deps wine
	$(STAGE) native ctest --preset native -j $(JOBS)
	$(STAGE) asan ctest --preset asan -j $(JOBS)
	$(STAGE) win32 tools/wine-tests --preset win32 -j $(JOBS)
	$(STAGE) win64 tools/wine-tests --preset win64 -j $(JOBS)
	$(STAGE) "fuzz smoke" $(MAKE) --no-print-directory fuzz-smoke
	$(STAGE) reproducible $(MAKE) --no-print-directory reproducible
	@tools/stage build/test-stages.txt --report

# The Wine suites REPEAT times (5 unless given), then one table of every test
# that failed at least once, with how often; fails when there is one.
# CORES=0,1 pins them to those cores (JOBS then defaults to their number),
# LOAD=N keeps N busy processes running meanwhile (tools/test-repeat).
REPEAT ?= 5
test-repeat: build-win32 build-win64 dist
	@tools/install-deps wine repeat
	CORES=$(CORES) LOAD=$(LOAD) tools/test-repeat $(if $(filter command line environment,$(origin JOBS)),-j $(JOBS)) $(REPEAT)

# Two builds of the downloads from clean clones of HEAD, in other folders and
# at other times, must give the same bytes (part of `make test`).
reproducible:
	@tools/install-deps win32 win64
	tools/reproducible $(JOBS)

demo: dist
	@tools/install-deps wine
	tools/demo

bench: dist
	@tools/install-deps wine
	tools/bench

# Every fuzz target for about 30 seconds (part of `make test`), or longer.
fuzz-smoke: build-asan
	fuzz/run-fuzzers build/asan 30

fuzz: build-asan
	fuzz/run-fuzzers build/asan $(FUZZ_SECONDS)

# The fault run of tools/faults.txt (not part of `make test`): each fault in
# scratch copies of the tree, the suites that can see it, and the faults no
# test caught with the kill ratio per folder. MUTATE_JOBS faults side by side
# (default 2), each copy building with MUTATE_BUILD_JOBS (default 2); no fault
# starts after MUTATE_MINUTES (default 60); MUTATE_ONLY picks faults by a regular
# expression over "file: name"; the copies live in MUTATE_SCRATCH (default build/mutate).
mutate:
	@tools/install-deps native win32 wine checks
	tools/mutate

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

format-check:
	@tools/install-deps checks
	clang-format --dry-run -Werror $$(git ls-files '*.cpp' '*.h')

# A folder includes only folders below it (QUILLMERE_LAYERS in CMakeLists.txt).
check-layers:
	@tools/install-deps checks
	tools/check-layers

clean:
	rm -rf build dist

# The downloads for Windows users, in build/package/: Quillmere-<version>-windows.zip
# with the 32- and 64-bit programs, and the setup program Quillmere-<version>-setup.exe
# with the 32-bit ones; both with README.txt, the licence, the user guide and the recipes;
# SHA256SUMS.txt beside them. Signed when a certificate is given (tools/sign).
.PHONY: package
package: build-win32 build-win64
	@[ -n "$$QUILLMERE_SIGN_PKCS12$$QUILLMERE_SIGN_CERT" ] || echo "make package: no certificate given (QUILLMERE_SIGN_PKCS12, or QUILLMERE_SIGN_CERT and QUILLMERE_SIGN_KEY): nothing is signed."
	cpack --config build/win32/CPackConfig.cmake -B build/package
