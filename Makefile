# Two entry points: `make run` builds Tavin and starts it on a sample disk,
# `make test` builds and runs every test, plainly and under the sanitizers.
# `make install` and `make deb` install it or pack it as a Debian package;
# `make web` builds the web edition, build/web/tavin.html.
BUILD ?= build
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local
MAKEFLAGS += --no-print-directory
# file, dpkg-dev and lintian build and check the Debian package (make deb);
# emscripten builds the web edition, and node with the npm packages of
# web/package-lock.json (xterm.js, playwright-core) bundles it and drives
# Debian's chromium in its tests; Google Benchmark builds the benchmarks,
# which make test compiles so that they keep up with the code.
DEPS := cmake g++ make libgtest-dev tmux man-db groff-base file dpkg-dev lintian \
  emscripten chromium nodejs libbenchmark-dev

.PHONY: run test deps fuzz bench install deb web clean

# Installs what the build needs when it is missing (Debian packages): with
# apt-get as root, through sudo otherwise, or it stops with the command to run.
deps:
	@missing=$$(for p in $(DEPS); do dpkg -s $$p >/dev/null 2>&1 || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  install="apt-get install -y --no-install-recommends $$missing"; \
	  if [ "$$(id -u)" -eq 0 ]; then sudo=""; \
	  elif command -v sudo >/dev/null 2>&1; then sudo="sudo"; \
	  else echo "missing packages:" $$missing; \
	    echo "run as root: apt-get update && $$install"; exit 1; fi; \
	  echo "installing:" $$missing; \
	  $$sudo apt-get update -qq && $$sudo $$install; \
	fi
	@command -v npm >/dev/null 2>&1 || { echo "installing: npm"; \
	  if [ "$$(id -u)" -eq 0 ]; then apt-get install -y --no-install-recommends npm; \
	  else sudo apt-get install -y --no-install-recommends npm; fi; }
	@# The npm packages as the lock file pins them; playwright-core brings no browser.
	@[ web/node_modules/.package-lock.json -nt web/package-lock.json ] || \
	  (cd web && npm ci --no-audit --no-fund --loglevel=error)

# The sample disk is copied once into the build folder, so SAVE there never
# touches the copy kept in the repository.
run: deps
	@cmake -S . -B $(BUILD)/release -DCMAKE_BUILD_TYPE=Release -DTAVIN_TESTS=OFF >/dev/null
	@cmake --build $(BUILD)/release -j$(JOBS) --target tavin >/dev/null
	@mkdir -p $(BUILD)/disk
	@[ -e $(BUILD)/disk/DISK.TXT ] || cp examples/DISK.TXT $(BUILD)/disk/DISK.TXT
	@cd $(BUILD)/disk && ../release/tavin

# Builds say nothing but their warnings and errors; the tests say what ran,
# and why each skipped test was skipped.
test: deps
	@echo "== build and tests in $(BUILD)/test"
	@cmake -S . -B $(BUILD)/test -DTAVIN_WERROR=ON -DTAVIN_WEB=ON -DTAVIN_BENCH=ON >/dev/null
	@cmake --build $(BUILD)/test -j$(JOBS) >/dev/null
	@ctest --test-dir $(BUILD)/test --output-on-failure -j$(JOBS) \
	  --output-junit "$(abspath $(BUILD))/test/junit.xml"; status=$$?; \
	  sh tests/skipped.sh $(BUILD)/test/junit.xml; exit $$status
	@echo "== build and tests under AddressSanitizer and UndefinedBehaviorSanitizer in $(BUILD)/sanitize"
	@cmake -S . -B $(BUILD)/sanitize -DTAVIN_WERROR=ON -DTAVIN_SANITIZE=ON >/dev/null
	@cmake --build $(BUILD)/sanitize -j$(JOBS) >/dev/null
	@ctest --test-dir $(BUILD)/sanitize --output-on-failure -j$(JOBS) \
	  --output-junit "$(abspath $(BUILD))/sanitize/junit.xml"; status=$$?; \
	  sh tests/skipped.sh $(BUILD)/sanitize/junit.xml; exit $$status
	@if command -v clang++ >/dev/null 2>&1; then $(MAKE) --no-print-directory fuzz; \
	else echo "clang++ not found: fuzzing skipped"; fi

# The web edition: $(BUILD)/web/tavin.html, one file that holds the program
# (WebAssembly), its terminal and its page; open it in a browser.
web: deps
	@bash web/build.sh $(BUILD)/web

# Each libFuzzer target for a bounded time (FUZZ_SECONDS each).
fuzz:
	@BUILD=$(BUILD) JOBS=$(JOBS) bash fuzz/run.sh

bench: deps
	BUILD=$(BUILD) JOBS=$(JOBS) bash bench/run.sh

# Installs under PREFIX (staged under DESTDIR when set). It builds when it has
# to, but runs no package manager: without cmake it says so and stops.
install:
	@command -v cmake >/dev/null 2>&1 || { echo "make install: cmake is not installed;" \
	  "install cmake and g++ (make deps does) and run make install again" >&2; exit 1; }
	cmake -S . -B $(BUILD)/release -DCMAKE_BUILD_TYPE=Release -DTAVIN_TESTS=OFF \
	  -DCMAKE_INSTALL_PREFIX=$(PREFIX) >/dev/null
	cmake --build $(BUILD)/release -j$(JOBS) --target tavin
	DESTDIR=$(DESTDIR) cmake --install $(BUILD)/release

# The Debian package $(BUILD)/tavin_<version>-1_<arch>.deb, then lintian on it.
# Its own build folder, built with Debian's hardening flags (dpkg-buildflags),
# and packed by CPack from the install rules (packaging/package.cmake).
deb: deps
	@export DEB_BUILD_MAINT_OPTIONS=hardening=+all; \
	cmake -S . -B $(BUILD)/deb -DCMAKE_BUILD_TYPE=Release -DTAVIN_TESTS=OFF \
	  -DCMAKE_CXX_FLAGS="$$(dpkg-buildflags --get CXXFLAGS) $$(dpkg-buildflags --get CPPFLAGS)" \
	  -DCMAKE_EXE_LINKER_FLAGS="$$(dpkg-buildflags --get LDFLAGS)" >/dev/null
	@cmake --build $(BUILD)/deb -j$(JOBS) --target tavin >/dev/null
	@rm -rf $(BUILD)/deb/package
	@cd $(BUILD)/deb && cpack -G DEB -B "$$PWD/package" >cpack.log 2>&1 || { cat cpack.log; exit 1; }
	@deb=$$(cd $(BUILD)/deb/package && echo *.deb); cp $(BUILD)/deb/package/$$deb $(BUILD)/; \
	echo "== $(BUILD)/$$deb"; dpkg-deb --info $(BUILD)/$$deb control; \
	echo "== lintian $(BUILD)/$$deb"; lintian --info --fail-on error $(BUILD)/$$deb && \
	echo "lintian: no error"

clean:
	rm -rf $(BUILD)
