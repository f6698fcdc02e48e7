# The two commands that set everything up: `make run` and `make test`.
PRESET ?= default
BUILD  := build/$(PRESET)
JOBS   ?= $(shell nproc)
DB     ?= $(HOME)/.local/share/prodbase/prodbase.db
SHARED ?= $(HOME)/.local/share/prodbase/shared
LISTEN ?= 127.0.0.1:8443

FUZZ_SECONDS ?= 60

# What each command runs, so that `make run` builds only that (not every test and benchmark).
HOST_TARGETS   := zo-host zo-admin prodbase
SERVER_TARGETS := zo-server zo-admin
PACKAGED       := zo-host zo-lookup zo-packet prodbase zo-server zo-admin zo_packaging_files

.PHONY: deps configure build test run serve connect package bench fuzz clean

deps:
	@bash scripts/deps

configure: deps
	@cmake --preset $(PRESET) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

test: build
	@ctest --preset $(PRESET)

run: configure
	@cmake --build $(BUILD) -j $(JOBS) --target $(HOST_TARGETS)
	@bash scripts/run-host "$(BUILD)" "$(DB)"

serve: configure
	@cmake --build $(BUILD) -j $(JOBS) --target $(SERVER_TARGETS)
	@bash scripts/serve-shared "$(BUILD)" "$(SHARED)" "$(LISTEN)"

connect: configure
	@cmake --build $(BUILD) -j $(JOBS) --target $(HOST_TARGETS)
	@bash scripts/connect-shared "$(BUILD)" "$(SHARED)" "$(LISTEN)"

# prodbase-client and prodbase-server (.deb) in the build folder.
package: configure
	@cmake --build $(BUILD) -j $(JOBS) --target $(PACKAGED)
	@cd $(BUILD) && cpack -G DEB

bench: build
	@bash bench/run "$(BUILD)"

# A longer fuzzing run of every target (FUZZ_SECONDS each); `make test` only replays the corpora.
fuzz:
	@bash scripts/deps fuzz
	@cmake --preset fuzz >/dev/null
	@cmake --build --preset fuzz -j $(JOBS)
	@bash fuzz/run build/fuzz $(FUZZ_SECONDS)

clean:
	rm -rf build
