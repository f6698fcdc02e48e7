# The two commands that set everything up: `make run` and `make test`.
PRESET ?= default
BUILD  := build/$(PRESET)
JOBS   ?= $(shell nproc)
DB     ?= $(HOME)/.local/share/prodbase/prodbase.db
SHARED ?= $(HOME)/.local/share/prodbase/shared
LISTEN ?= 127.0.0.1:8443

FUZZ_SECONDS ?= 60

.PHONY: deps configure build test run serve connect bench fuzz clean

deps:
	@bash scripts/deps

configure: deps
	@cmake --preset $(PRESET) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

test: build
	@ctest --preset $(PRESET)

run: build
	@bash scripts/run-host "$(BUILD)" "$(DB)"

serve: build
	@bash scripts/serve-shared "$(BUILD)" "$(SHARED)" "$(LISTEN)"

connect: build
	@bash scripts/connect-shared "$(BUILD)" "$(SHARED)" "$(LISTEN)"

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
