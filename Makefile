# KELPRA front door.
#   make demo   run KELPRA on the bundled example BBS
#   make test   build everything and pass the whole test suite
#   make package  build/kelpra_VERSION-1_ARCH.deb
# Both install the Debian packages they need (as root; otherwise they print
# the apt-get line to run).

PACKAGES := cmake g++ make lld pkg-config libgtest-dev libgmock-dev zlib1g-dev strace tmux zip unzip libarchive-tools python3 bindfs
# make package and its test: dpkg-shlibdeps, lintian, and systemd-analyze
# with man to check the example units, debootstrap for a fresh tree to set a
# board up in as the README says.
PACKAGING_PACKAGES := dpkg-dev lintian systemd man-db debootstrap
# The demo builds the programs only, so it needs none of the test packages.
DEMO_PACKAGES := $(filter-out libgtest-dev libgmock-dev strace tmux zip unzip libarchive-tools python3 bindfs,$(PACKAGES))
SANITIZE_PACKAGES := clang libclang-rt-14-dev
BENCH_PACKAGES := time zip unzip arj arc jlha-utils hyperfine bc libarchive-tools 7zip nomarch lhasa python3
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all build demo test test-sanitize fuzz bench deps deps-demo deps-sanitize deps-bench clean package

all: build

define need_packages
	@missing=""; for p in $(1); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "install ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    echo "Installing:$$missing"; \
	    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing >/dev/null || exit 1; \
	  else \
	    echo "Missing packages. Run as root:"; \
	    echo "  apt-get install -y$$missing"; \
	    exit 1; \
	  fi; \
	fi
endef

deps:
	$(call need_packages,$(PACKAGES) $(PACKAGING_PACKAGES))

deps-demo:
	$(call need_packages,$(DEMO_PACKAGES))

deps-sanitize: deps
	$(call need_packages,$(SANITIZE_PACKAGES))

deps-bench: deps
	$(call need_packages,$(BENCH_PACKAGES))

build: deps
	cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build build -j $(JOBS)

# Its own build tree without the test suite: only the three programs a run
# uses are compiled.
demo: deps-demo
	cmake -S . -B build-demo -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELPRA_TESTS=OFF >/dev/null
	cmake --build build-demo -j $(JOBS) --target kelpra pkunzip pkzip
	examples/run-demo.sh build-demo/bin

test: build
	ctest --test-dir build --output-on-failure -j $(JOBS)

# The same suite built with AddressSanitizer and UndefinedBehaviorSanitizer,
# plus a bounded fuzzing pass over the archive catalogue.
test-sanitize: deps-sanitize
	CC=clang CXX=clang++ cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug \
	  -DKELPRA_SANITIZE=ON -DKELPRA_FUZZ=ON >/dev/null
	cmake --build build-sanitize -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --test-dir build-sanitize --output-on-failure -j $(JOBS)

bench: deps-bench build
	bench/run.sh build/bin

package: build
	cd build && cpack -G DEB

clean:
	rm -rf build build-demo build-sanitize
