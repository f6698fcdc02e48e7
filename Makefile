# The two commands that set everything up: `make run` and `make test`.
PRESET ?= default
BUILD  := build/$(PRESET)
JOBS   ?= $(shell nproc)
DB     ?= $(HOME)/.local/share/prodbase/prodbase.db

.PHONY: deps configure build test run bench clean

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

bench: build
	@bash bench/run "$(BUILD)"

clean:
	rm -rf build
