# Each target first installs what it needs where it is missing (scripts/install-deps).
# make                 builds build/accrue
# make run             builds and runs it
# make test            builds, runs every test
# make install         installs the release tree's program, stripped, its manual pages and
#                      documents under PREFIX (/usr/local), within DESTDIR if given
# make uninstall       removes what make install put there, for the same PREFIX and DESTDIR,
#                      and the folders it made, where empty; it builds nothing
# make deb             the Debian source package and .deb, built by dpkg-buildpackage into
#                      build-deb (DEB_ARCH=A: cross-built for A, into build-deb-A)
# make test-autopkgtest  the package's autopkgtest (batch mode, dialogue) on the installed
#                      program, in a Debian 12 root of its own under autopkgtest-virt-unshare
# make test-reproducible  two builds of the package in other folders, at other times, under
#                      another umask, and two of the page: each file must be the same
# make test-sanitize   every test again, built with AddressSanitizer and UBSan
# make soft            builds build-soft/accrue on the software extended arithmetic
# make test-soft       every test again, against that build
# make cross ARCH=A    cross-compiles build-A/accrue and its tests for the Debian architecture
#                      A (amd64 arm64 armel armhf i386 mips64el mipsel ppc64el s390x)
# make test-cross ARCH=A  runs there under qemu-user the unit tests, the dialogue's and batch
#                      mode's end-to-end tests, and the batch mode and the accrual's bits on
#                      10,000 random triples against the native build's
# make test-aarch64    make test-cross ARCH=arm64
# make fuzz            builds the fuzz targets (clang) and runs each FUZZ_SECONDS seconds
# make fuzz-ci         the same, 30 seconds each
# make tidy            clang-tidy over the sources, with the project's .clang-tidy
# make bench           the benchmarks, in a Release tree, written to docs/benchmarks.md
# make screenshot      the README's picture, made anew from the program's screen
# make web             the page: the program compiled to WebAssembly on xterm.js, in
#                      build-web/page, for any static file server
# make serve-web       serves it on 127.0.0.1:WEB_PORT (8080)
# make test-web        its end-to-end tests in headless Chromium, and its server's tests
# make test-linux-console  the program on the real Linux console: Debian's kernel under
#                      qemu in VGA text mode, its text memory against the cell model
# make windows         build-windows/accrue.exe, cross-compiled with mingw-w64
# make test-windows    its unit tests under Wine, its batch mode and bits against the
#                      Linux build's, the dialogue in Wine's console window and the
#                      shipped program's cells read back there, the zip
# make windows-zip     build-windows/accrue-VERSION-windows-x86_64.zip: the program,
#                      the readme for Windows, the licence and the notices of what
#                      is linked in, the same zip from the same sources
# make mutate          mutation testing of FILES="a.cpp b.js" or SINCE=COMMIT (SAMPLE=N SEED=S): docs/mutation.md
# make format          clang-format over the sources
# make clean           removes every build tree
#
# Each build tree is configured, built and tested through its preset in
# CMakePresets.json (cmake --preset NAME, cmake --build --preset NAME, ctest
# --preset NAME); the names below are the trees those presets declare.
# make install installs from the release tree.
BUILD ?= build
RELEASE_BUILD = build-release
ASAN_BUILD = build-asan
FUZZ_BUILD = build-fuzz
TIDY_BUILD = build-tidy
BENCH_BUILD = build-bench
SOFT_BUILD = build-soft
# Debian 12's architectures, each cross-compiled into build-ARCH.
DEBIAN_ARCHES = amd64 arm64 armel armhf i386 mips64el mipsel ppc64el s390x
ARCH ?= arm64
WEB_BUILD = build-web
CONSOLE_BUILD = build-console
WINDOWS_BUILD = build-windows
WEB_PORT ?= 8080
FUZZ_SECONDS ?= 600
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX ?= /usr/local

.PHONY: all run test install uninstall deb deps-deb test-autopkgtest deps-autopkgtest test-reproducible deps-reproducible release configure format clean screenshot test-sanitize \
	fuzz fuzz-ci fuzz-build tidy bench deps-build deps-package deps-test deps-extras \
	web serve-web test-web deps-web deps-web-test test-linux-console deps-console \
	soft test-soft cross test-cross test-aarch64 deps-cross windows test-windows windows-zip deps-windows \
	mutate deps-mutate

all: $(BUILD)/accrue

# Each target's steps in order: deps before configuring, configuring before
# building. The builds themselves run in parallel.
.NOTPARALLEL:

# The set-up says one line a step; each step's whole output goes to a log
# in the build tree, which a failure names, with its last lines shown
# (scripts/logged). The builds' own makes say nothing of folders.
MAKEFLAGS += --no-print-directory
LOGGED = ./scripts/logged

# The packages of each layer, where missing; a quick look where all are there.
deps-build deps-package deps-test deps-extras deps-web deps-web-test deps-console \
deps-windows deps-mutate:
	@INSTALL_DEPS_LOG=$(BUILD)/install-deps-$(@:deps-%=%).log ./scripts/install-deps $(@:deps-%=%)

# The cross compiler and the libraries of ARCH.
deps-cross:
	@INSTALL_DEPS_LOG=$(BUILD)/install-deps-cross-$(ARCH).log ./scripts/install-deps cross:$(ARCH)

configure: deps-build $(BUILD)/CMakeCache.txt

$(BUILD)/CMakeCache.txt: CMakeLists.txt CMakePresets.json
	@$(LOGGED) $(BUILD)/configure.log cmake --preset default -B $(BUILD)

$(BUILD)/accrue: configure FORCE
	@$(LOGGED) $(BUILD)/build.log --say "building $(BUILD)/accrue" \
	  cmake --build $(BUILD) -j $(JOBS) --target accrue

# The program as make install and make deb take it, in the release tree.
release: deps-build $(RELEASE_BUILD)/CMakeCache.txt
	@$(LOGGED) $(RELEASE_BUILD)/build.log --say "building $(RELEASE_BUILD)/accrue" \
	  cmake --build --preset release -j $(JOBS)

$(RELEASE_BUILD)/CMakeCache.txt: CMakeLists.txt CMakePresets.json
	@$(LOGGED) $(RELEASE_BUILD)/configure.log cmake --preset release

# The program's own last screen stays the last thing shown: no make error
# line after a non-zero exit code, nor after Ctrl-C or Ctrl-\, which reach
# make and the shell too. The shell traps them, so that it outlives the
# program (a trap is not inherited: the program's own handling stands).
# ./$(BUILD)/accrue gives the exit code to a caller that wants it.
run: $(BUILD)/accrue
	@trap : INT QUIT; ./$(BUILD)/accrue || true

# Configured anew each time: a tree configured before GoogleTest was
# installed gets its unit tests. The tests' lines go to a log; the terminal
# shows each failure in full and the summary (scripts/run-tests).
test: deps-test
	@$(LOGGED) $(BUILD)/configure.log cmake --preset default
	@$(LOGGED) $(BUILD)/build.log --say "building the program and its tests in $(BUILD)" \
	  cmake --build --preset default -j $(JOBS)
	@./scripts/run-tests $(BUILD)/test.log --preset default -j $(JOBS)

# The install keeps a record of what it put where (scripts/install-files),
# from which the uninstall works without a build tree.
install: release
	@DESTDIR="$(DESTDIR)" ./scripts/install-files install $(RELEASE_BUILD) "$(PREFIX)"

uninstall:
	@DESTDIR="$(DESTDIR)" ./scripts/install-files uninstall "$(PREFIX)"

# The Debian source package and the .deb of DEB_ARCH (this machine's, or
# another's, cross-built), made by dpkg-buildpackage from debian/ in a copy
# of the source under build-deb (scripts/build-deb), and checked by lintian.
DEB_ARCH ?= $(shell dpkg --print-architecture)
DEB_BUILD = build-deb$(if $(filter-out $(shell dpkg --print-architecture),$(DEB_ARCH)),-$(DEB_ARCH))
deb: deps-deb
	@$(LOGGED) $(DEB_BUILD)/package.log --say "packaging in $(DEB_BUILD)" \
	  env DEB_BUILD_OPTIONS="parallel=$(JOBS)" ./scripts/build-deb $(DEB_BUILD) $(DEB_ARCH)
	@$(LOGGED) $(DEB_BUILD)/lintian.log lintian --fail-on error,warning --display-info \
	  $(DEB_BUILD)/accrue_*_$(DEB_ARCH).changes
	@ls $(DEB_BUILD)/accrue_*.dsc $(DEB_BUILD)/accrue_*.deb

# The package's own tests on the installed program, by autopkgtest in a
# Debian 12 root of its own (scripts/run-autopkgtest).
test-autopkgtest: deb deps-autopkgtest
	@$(LOGGED) build-autopkgtest/autopkgtest.log --say "autopkgtest on $(DEB_BUILD)" \
	  ./scripts/run-autopkgtest $(DEB_BUILD) build-autopkgtest
	@sed -n '/@@@ summary/,$$p' build-autopkgtest/autopkgtest.log

# Two builds of the package, and two of the page, the second in another
# folder, three days later, under another umask, time zone and locale:
# every .deb and every file of the page the same bytes
# (scripts/check-reproducible; diffoscope says how where not).
test-reproducible: deps-reproducible deps-web web/node_modules/.package-lock.json
	@JOBS=$(JOBS) ./scripts/check-reproducible build-reproducible

deps-autopkgtest deps-reproducible:
	@INSTALL_DEPS_LOG=$(BUILD)/install-deps-$(@:deps-%=%).log ./scripts/install-deps $(@:deps-%=%)

deps-deb:
	@INSTALL_DEPS_LOG=$(BUILD)/install-deps-deb.log ./scripts/install-deps package \
	  $(if $(filter-out $(shell dpkg --print-architecture),$(DEB_ARCH)),cross:$(DEB_ARCH))

# The README's picture, made from the program's own screen.
screenshot: deps-test configure
	@$(LOGGED) $(BUILD)/build.log --say "building $(BUILD)/screen_dump" \
	  cmake --build $(BUILD) -j $(JOBS) --target screen_dump
	@$(LOGGED) $(BUILD)/screenshot.log --say "drawing docs/screen.svg" \
	  python3 scripts/screenshot.py $(BUILD)/screen_dump docs/screen.svg

# The sanitizers' reports go to files (the test preset says where), since
# the end-to-end tests run the program in a terminal; any report fails the
# run.
SANITIZE_REPORT = $(ASAN_BUILD)/sanitizer-report
test-sanitize: deps-test
	@$(LOGGED) $(ASAN_BUILD)/configure.log cmake --preset sanitize
	@$(LOGGED) $(ASAN_BUILD)/build.log --say "building the program and its tests in $(ASAN_BUILD)" \
	  cmake --build --preset sanitize -j $(JOBS)
	@rm -f $(SANITIZE_REPORT).*
	@./scripts/run-tests $(ASAN_BUILD)/test.log --preset sanitize -j $(JOBS)
	@if ls $(SANITIZE_REPORT).* >/dev/null 2>&1; then cat $(SANITIZE_REPORT).*; exit 1; fi

# The software extended arithmetic in place of the x87's, on this machine.
soft: deps-build
	@$(LOGGED) $(SOFT_BUILD)/configure.log cmake --preset soft
	@$(LOGGED) $(SOFT_BUILD)/build.log --say "building $(SOFT_BUILD)/accrue" \
	  cmake --build --preset soft -j $(JOBS) --target accrue

test-soft: deps-test
	@$(LOGGED) $(SOFT_BUILD)/configure.log cmake --preset soft
	@$(LOGGED) $(SOFT_BUILD)/build.log --say "building the program and its tests in $(SOFT_BUILD)" \
	  cmake --build --preset soft -j $(JOBS)
	@./scripts/run-tests $(SOFT_BUILD)/test.log --preset soft -j $(JOBS)

# Another Debian architecture, cross-compiled into build-ARCH through the
# toolchain file that dpkg-architecture drives, and run here under
# qemu-user: the unit tests, the dialogue's and the batch mode's end-to-end
# tests on the program through a script that runs it under the emulator,
# and its results and bits held against those of the native build, which
# is built first. Where long double is not the x87's format (all but amd64
# and i386) the build finds the software arithmetic the only one.
CROSS = ACCRUE_DEBIAN_ARCH=$(ARCH)
cross: deps-cross
	@$(CROSS) $(LOGGED) build-$(ARCH)/configure.log cmake --preset cross
	@$(CROSS) $(LOGGED) build-$(ARCH)/build.log --say "building build-$(ARCH)" \
	  cmake --build --preset cross -j $(JOBS)

test-cross: deps-test
	@$(LOGGED) $(BUILD)/configure.log cmake --preset default
	@$(LOGGED) $(BUILD)/build.log --say "building $(BUILD)/accrue and accrual_bits" \
	  cmake --build --preset default -j $(JOBS) --target accrue accrual_bits
	@$(MAKE) cross
	@$(CROSS) ./scripts/run-tests build-$(ARCH)/test.log --preset cross -j $(JOBS)

test-aarch64:
	@$(MAKE) test-cross ARCH=arm64

fuzz-build: deps-extras
	@$(LOGGED) $(FUZZ_BUILD)/configure.log cmake --preset fuzz
	@$(LOGGED) $(FUZZ_BUILD)/build.log --say "building the fuzz targets in $(FUZZ_BUILD)" \
	  cmake --build --preset fuzz -j $(JOBS)

fuzz: fuzz-build
	./fuzz/run $(FUZZ_BUILD) $(FUZZ_SECONDS)

fuzz-ci: fuzz-build
	./fuzz/run $(FUZZ_BUILD) 30

# The tidy tree's target: it builds nothing else, clang-tidy compiles each
# file itself, JOBS at a time.
tidy: deps-extras
	@$(LOGGED) $(TIDY_BUILD)/configure.log cmake --preset tidy
	@TIDY_JOBS=$(JOBS) $(LOGGED) $(TIDY_BUILD)/tidy.log --say "clang-tidy over the sources" \
	  cmake --build --preset tidy

# The benchmarks, built for Release in a tree of their own, run; prints the
# table of results and writes it to docs/benchmarks.md.
bench: deps-extras FORCE
	@$(LOGGED) $(BENCH_BUILD)/configure.log cmake --preset bench
	@$(LOGGED) $(BENCH_BUILD)/build.log --say "building the benchmarks in $(BENCH_BUILD)" \
	  cmake --build --preset bench -j $(JOBS)
	@python3 bench/report.py $(BENCH_BUILD) docs/benchmarks.md

# The page, in a tree of its own configured for Emscripten, with the software
# extended arithmetic: WebAssembly has no 80-bit long double. Debian's
# Emscripten runs its JavaScript tools with Debian's Node.js modules, where
# a Node.js of another origin does not look by itself: the preset gives
# them NODE_PATH.
web: deps-web web/node_modules/.package-lock.json
	@$(LOGGED) $(WEB_BUILD)/configure.log cmake --preset web
	@$(LOGGED) $(WEB_BUILD)/build.log --say "building the page in $(WEB_BUILD)/page" \
	  cmake --build --preset web -j $(JOBS)

# The npm packages as web/package-lock.json pins them, fetched anew when it
# changes.
web/node_modules/.package-lock.json: web/package.json web/package-lock.json
	@$(LOGGED) $(WEB_BUILD)/npm.log --say "fetching the page's npm packages into web/node_modules" \
	  sh -c "cd web && npm ci --no-audit --no-fund"

serve-web: web
	node web/serve.mjs $(WEB_BUILD)/page $(WEB_PORT)

# The native program is built too: the page's results are held against it.
test-web: deps-web-test web $(BUILD)/accrue
	@./scripts/run-tests $(WEB_BUILD)/test.log --preset web

# The program on the real Linux console: Debian's kernel booted under qemu
# (plain emulation) with an initramfs made in the build tree, the program on
# tty1 in VGA text mode with code page 866's font; the text memory must hold
# the program's own cells after the opening, a pass and the zero amount.
test-linux-console: deps-console
	@$(LOGGED) $(CONSOLE_BUILD)/configure.log cmake --preset console
	@$(LOGGED) $(CONSOLE_BUILD)/build.log --say "building the console's programs in $(CONSOLE_BUILD)" \
	  cmake --build --preset console -j $(JOBS)
	@./scripts/run-tests $(CONSOLE_BUILD)/test.log --preset console

# 64-bit Windows, cross-compiled with mingw-w64 into a tree of its own; the
# programs run here under Wine, in prefixes of that tree. The tests hold
# them against the Linux programs of build, which are built first.
windows: deps-windows
	@$(LOGGED) $(WINDOWS_BUILD)/configure.log cmake --preset windows
	@$(LOGGED) $(WINDOWS_BUILD)/build.log --say "building $(WINDOWS_BUILD)/accrue.exe" \
	  cmake --build --preset windows -j $(JOBS) --target accrue

test-windows: deps-windows
	@$(LOGGED) $(BUILD)/configure.log cmake --preset default
	@$(LOGGED) $(BUILD)/build.log --say "building the Linux programs the Windows ones are held against, in $(BUILD)" \
	  cmake --build --preset default -j $(JOBS) --target accrue accrual_bits screen_dump
	@$(LOGGED) $(WINDOWS_BUILD)/configure.log cmake --preset windows
	@$(LOGGED) $(WINDOWS_BUILD)/build.log --say "building the program and its tests in $(WINDOWS_BUILD)" \
	  cmake --build --preset windows -j $(JOBS)
	@./scripts/run-tests $(WINDOWS_BUILD)/test.log --preset windows -j $(JOBS)

windows-zip: deps-windows
	@$(LOGGED) $(WINDOWS_BUILD)/configure.log cmake --preset windows
	@$(LOGGED) $(WINDOWS_BUILD)/build.log --say "building the zip in $(WINDOWS_BUILD)" \
	  cmake --build --preset windows -j $(JOBS) --target windows_zip
	@ls $(WINDOWS_BUILD)/accrue-*-windows-x86_64.zip

# Mutants of the files named, or of the lines changed since a commit, each
# built and tested in a copy of the tree under build-mutate (scripts/mutate);
# the survivors are reported there, in report.txt. The page's npm packages
# are there for its server's tests.
mutate: deps-mutate web/node_modules/.package-lock.json
	@FILES="$(FILES)" SINCE="$(SINCE)" SAMPLE="$(SAMPLE)" SEED="$(SEED)" JOBS="$(JOBS)" \
	  ./scripts/mutate

# A target of build/'s, over the tracked sources.
format: deps-extras
	@$(LOGGED) $(BUILD)/configure.log cmake --preset default
	@$(LOGGED) $(BUILD)/format.log --say "clang-format over the sources" cmake --build --preset format

clean:
	rm -rf $(BUILD) $(RELEASE_BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) $(TIDY_BUILD) $(BENCH_BUILD) \
	  $(WEB_BUILD) $(SOFT_BUILD) $(CONSOLE_BUILD) $(WINDOWS_BUILD) $(DEBIAN_ARCHES:%=build-%) \
	  $(DEBIAN_ARCHES:%=build-deb-%) build-deb build-autopkgtest build-reproducible

FORCE:
