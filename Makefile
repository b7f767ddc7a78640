# The two commands a new user needs: `make run` and `make test`.
PRESET ?= default
# The default preset builds into build/, every other preset into build-<preset>/.
BUILD_DIR := $(if $(filter default,$(PRESET)),build,build-$(PRESET))
HOME_DIR ?= $(CURDIR)/var/home
PORT ?= 8080
JOBS ?= $(shell nproc)

.PHONY: all bootstrap configure build run test clean

all: build

bootstrap:
	@scripts/bootstrap

configure: bootstrap
	@test -f $(BUILD_DIR)/build.ninja || cmake --preset $(PRESET)

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

# A new host folder becomes the demo house (a few albums, playlists, covers,
# the album picker, a Winamp stand-in and a browser-mode media player).
run: build
	@mkdir -p $(HOME_DIR)
	@echo "Once kvohost says it is listening, open:"
	@echo "  music interface  http://127.0.0.1:$(PORT)/kvoMusic/kvoMusic.asp"
	@echo "  setup            http://127.0.0.1:$(PORT)/kvoMusic/setup"
	@echo "  album picker     http://127.0.0.1:$(PORT)/kvoMusic/AlbumPicker/AlbumPicker0.asp"
	$(BUILD_DIR)/bin/kvohost --demo --home $(HOME_DIR) --port $(PORT)

test: build
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS) --timeout 300

clean:
	rm -rf $(BUILD_DIR)
