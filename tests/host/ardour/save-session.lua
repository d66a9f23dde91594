-- A user's session in Ardour: Zarnak on a track, "Tight Drums" from Ardour's own preset list, then two changes
-- in Ardour's controls (normalised values), saved. Prints every parameter's value as saved. The snapshot
-- SESSION-NAME-preset holds the session as it was after the preset, before the changes.
-- Usage: ardour7-lua save-session.lua SESSION-FOLDER SESSION-NAME SCRIPTS-FOLDER
local folder, name = arg[1], arg[2]
dofile (arg[3] .. "/plugin-values.lua")
-- Ardour's own dummy backend (hidden unless asked for) runs the engine in real time without a sound server.
ARDOUR.config ():set_hide_dummy_backend (false)
AudioEngine:set_backend ("None (Dummy)", "", "")
assert (AudioEngine:start (false) == 0, "the dummy backend did not start")
assert (create_session (folder, name, 48000), "no session")

local track = Session:new_audio_track (1, 2, nil, 1, "Drums", ARDOUR.PresentationInfo.max_order,
                                       ARDOUR.TrackMode.Normal, true):front ()
local insert = ARDOUR.LuaAPI.new_plugin (Session, "Zarnak", ARDOUR.PluginType.VST3, "")
assert (not insert:isnil (), "Ardour does not know Zarnak")
track:add_processor_by_index (insert, 0, nil, true)
local plugin = insert:to_insert ():plugin (0)

local preset = plugin:preset_by_label ("Tight Drums")
assert (preset and preset.valid, "no preset Tight Drums")
local beforePreset = values (insert)
assert (plugin:load_preset (preset), "the preset did not load")
-- Waits until Ardour's controls show the program, that is until the plug-in has told Ardour its values: the
-- snapshot then shows whether Ardour took that for a change after the preset. The pause after covers the rest of
-- that report (Ardour takes a value, then marks the change).
assert (waitFor (insert, function (v) return not same (v, beforePreset) end), "Ardour's controls do not show the preset")
sleep (0.3)
assert (Session:save_state (name .. "-preset", false, false, false, false, false) == 0,
        "the snapshot after the preset was not saved")
assert (ARDOUR.LuaAPI.set_processor_param (insert, 2, 0.75)) -- "Distortion curve"
assert (ARDOUR.LuaAPI.set_processor_param (insert, 4, 0.6875)) -- "Band 1 drive"
sleep (0.3)

for i = 0, 17 do
	print (string.format ("saved %d %.6f", i, ARDOUR.LuaAPI.get_processor_param (insert, i, true)))
end
assert (Session:save_state ("", false, false, false, false, false) == 0, "the session was not saved")
close_session ()
