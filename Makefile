# KELPRA front door.
#   make demo   run KELPRA on the bundled example BBS
#   make test   build everything and pass the whole test suite
# Both install the Debian packages they need (as root; otherwise they print
# the apt-get line to run).

PACKAGES := cmake g++ make pkg-config libgtest-dev libgmock-dev libzip-dev tmux zip unzip libarchive-tools
SANITIZE_PACKAGES := clang libclang-rt-14-dev
BENCH_PACKAGES := zip unzip arj arc jlha-utils hyperfine bc libarchive-tools 7zip nomarch lhasa python3
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all build demo test test-sanitize fuzz bench deps deps-sanitize deps-bench clean package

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
	$(call need_packages,$(PACKAGES))

deps-sanitize: deps
	$(call need_packages,$(SANITIZE_PACKAGES))

deps-bench: deps
	$(call need_packages,$(BENCH_PACKAGES))

build: deps
	cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build build -j $(JOBS)

demo: build
	examples/run-demo.sh build/bin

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
	rm -rf build build-sanitize
