# Two entry points: `make run` builds Tavin and starts it on a sample disk,
# `make test` builds and runs every test, plainly and under the sanitizers.
BUILD ?= build
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local
MAKEFLAGS += --no-print-directory
DEPS := cmake g++ make libgtest-dev tmux man-db groff-base

.PHONY: run test deps fuzz bench install clean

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

# The sample disk is copied once into the build folder, so SAVE there never
# touches the copy kept in the repository.
run: deps
	@cmake -S . -B $(BUILD)/release -DCMAKE_BUILD_TYPE=Release -DTAVIN_TESTS=OFF >/dev/null
	@cmake --build $(BUILD)/release -j$(JOBS) --target tavin >/dev/null
	@mkdir -p $(BUILD)/disk
	@[ -e $(BUILD)/disk/DISK.TXT ] || cp examples/DISK.TXT $(BUILD)/disk/DISK.TXT
	@cd $(BUILD)/disk && ../release/tavin

# Builds say nothing but their warnings and errors; the tests say what ran.
test: deps
	@echo "== build and tests in $(BUILD)/test"
	@cmake -S . -B $(BUILD)/test -DTAVIN_WERROR=ON >/dev/null
	@cmake --build $(BUILD)/test -j$(JOBS) >/dev/null
	@ctest --test-dir $(BUILD)/test --output-on-failure -j$(JOBS)
	@echo "== build and tests under AddressSanitizer and UndefinedBehaviorSanitizer in $(BUILD)/sanitize"
	@cmake -S . -B $(BUILD)/sanitize -DTAVIN_WERROR=ON -DTAVIN_SANITIZE=ON >/dev/null
	@cmake --build $(BUILD)/sanitize -j$(JOBS) >/dev/null
	@ctest --test-dir $(BUILD)/sanitize --output-on-failure -j$(JOBS)
	@if command -v clang++ >/dev/null 2>&1; then $(MAKE) --no-print-directory fuzz; \
	else echo "clang++ not found: fuzzing skipped"; fi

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

clean:
	rm -rf $(BUILD)
