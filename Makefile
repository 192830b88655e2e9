# Front door: `make` (Release), `make test` (Debug with sanitizers, every
# test through ctest), `make demo` (the example host), `make bench`,
# `make install PREFIX=...`, `make clang` (the whole tree with clang),
# `make deb` (Debian packages), `make deb-test` (those checked, lintian too).
# JOBS sets the parallel jobs (default: every core).  Warnings are errors in
# the development builds (test, clang) only.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE ?= cmake
PREFIX ?= /usr/local
CLANG ?= clang
CLANGXX ?= clang++

.PHONY: all release test clang install deb deb-test demo demo-x11 bench fuzz mutants clean format architecture

all: release

release:
	$(CMAKE) -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DJOLTE_TESTS=OFF
	$(CMAKE) --build build/release -j$(JOBS)

test:
	$(CMAKE) -S . -B build/debug -DCMAKE_BUILD_TYPE=Debug -DJOLTE_SANITIZE=ON -DJOLTE_WERROR=ON
	$(CMAKE) --build build/debug -j$(JOBS)
	sh tests/run_ctest.sh build/debug -j$(JOBS) -LE deb

# The whole tree, tests and (where Google Benchmark is installed) benchmarks
# included, with clang and warnings as errors; the tests run too (without
# sanitizers: the gcc build has them).
clang:
	CC=$(CLANG) CXX=$(CLANGXX) $(CMAKE) -S . -B build/clang -DCMAKE_BUILD_TYPE=Debug -DJOLTE_BENCH=AUTO \
	  -DJOLTE_WERROR=ON
	$(CMAKE) --build build/clang -j$(JOBS)
	sh tests/run_ctest.sh build/clang -j$(JOBS) -LE deb

# Configured with the prefix, so that the library directory fits it (the
# multiarch directory under /usr on Debian).
install:
	$(CMAKE) -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DJOLTE_TESTS=OFF -DCMAKE_INSTALL_PREFIX=$(PREFIX)
	$(CMAKE) --build build/release -j$(JOBS)
	$(CMAKE) --install build/release

# Debian packages of a Release build for /usr with Debian's build flags:
# libjolba458-X.Y and libjolte458-X.Y (the shared libraries),
# libjolte458-dev and, where Xlib is found, jolte458-x11-editor; Depends
# come from dpkg-shlibdeps.  They land in build/deb.
deb:
	eval "$$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)" && \
	  CFLAGS="$$CFLAGS $$CPPFLAGS" CXXFLAGS="$$CXXFLAGS $$CPPFLAGS" $(CMAKE) -S . -B build/deb -DCMAKE_BUILD_TYPE=None -DJOLTE_TESTS=OFF -DJOLTE_DEB=ON \
	    -DCMAKE_INSTALL_PREFIX=/usr
	$(CMAKE) --build build/deb -j$(JOBS)
	cd build/deb && cpack -G DEB > cpack.log || { cat cpack.log; exit 1; }
	@ls build/deb/*.deb

# The packages built and checked: contents, Depends, lintian (slow, so not
# part of make test; CI runs it).
deb-test:
	$(CMAKE) -S . -B build/debug -DCMAKE_BUILD_TYPE=Debug -DJOLTE_SANITIZE=ON -DJOLTE_WERROR=ON
	sh tests/run_ctest.sh build/debug -L deb

demo: release
	./build/release/examples/hello/hello build/hello.png
	./build/release/examples/native/native_demo build/native_demo.png

# The interactive editor on a real X11 display (says so and exits 0 without one).
demo-x11: release
	@if [ ! -x build/release/examples/x11-editor/x11-editor ]; then \
	  echo "make demo-x11: the X11 editor was not built: X11 (Xlib) was not found when configuring;" \
	    "install libx11-dev (Debian/Ubuntu), then run make demo-x11 again"; \
	  exit 1; \
	fi
	./build/release/examples/x11-editor/x11-editor

bench:
	$(CMAKE) -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DJOLTE_TESTS=OFF -DJOLTE_BENCH=ON
	$(CMAKE) --build build/bench -j$(JOBS)
	./build/bench/bench/jolte_bench

# Coverage-guided fuzzing (clang with libFuzzer); FUZZ_SECONDS per target.
fuzz:
	sh tests/fuzz/run.sh

# Planted faults: each must be caught by fuzzing (MUTANT_SECONDS each) or by
# make test; prints the table.  Takes a while; not part of make test, which
# runs only its check that every fault still applies (mutants.sh --check).
mutants:
	sh tests/fuzz/mutants.sh

# docs/architecture.dot from the includes, and its SVG where Graphviz is
# installed (make test checks that the dot file is current).
architecture:
	sh docs/gen_arch.sh

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h' '*.c')

clean:
	rm -rf build
