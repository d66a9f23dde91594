-- A mono track as a user adds one (one input, two outputs, strict I/O as Ardour sets it by default), a mono region
-- recorded on it from the dummy backend's noise, and the region bounced through the track's processors up to its
-- outputs without Zarnak and with Zarnak inserted. Prints the peak and RMS of each bounced channel in dBFS.
-- Usage: ardour7-lua mono-track.lua SESSION-FOLDER SESSION-NAME SCRIPTS-FOLDER
local folder, name = arg[1], arg[2]
ARDOUR.config ():set_hide_dummy_backend (false)
local backend = AudioEngine:set_backend ("None (Dummy)", "", "")
-- What the dummy backend's inputs play: noise, whose level holds from run to run (its sine takes a random pitch).
backend:set_device_name ("Uniform White Noise")
assert (AudioEngine:start (false) == 0, "the dummy backend did not start")
assert (create_session (folder, name, 48000), "no session")

local track = Session:new_audio_track (1, 2, nil, 1, "Mono", ARDOUR.PresentationInfo.max_order,
                                       ARDOUR.TrackMode.Normal, true):front ()
-- Ardour's add-track dialog applies its strict-I/O setting (on by default) after creating the track.
track:set_strict_io (ARDOUR.config ():get_strict_io ())
assert (track:strict_io (), "the track is not strict I/O")

track:rec_enable_control ():set_value (1, PBD.GroupControlDisposition.NoGroup)
Session:maybe_enable_record (false)
Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
sleep (1.5)
Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
sleep (0.5)
track:rec_enable_control ():set_value (0, PBD.GroupControlDisposition.NoGroup)
Session:disable_record (false, false)
sleep (0.5) -- Ardour's butler writes the capture out

local region
for r in track:playlist ():region_list ():iter () do region = r:to_audioregion () end
assert (region and not region:isnil (), "nothing was recorded")
assert (region:n_channels () == 1, "the region is not mono")
local first = region:position ():samples ()
local last = (region:position () + region:length ()):samples ()

local function dB (v) return v > 0 and string.format ("%.2f", 20 * math.log (v, 10)) or "-inf" end

-- Bounces the region's range through the track's processors, its outputs left out: Ardour 7.3 now and then crashes
-- running them in a bounce (in Delivery::run, before any plug-in is inserted). Prints each channel's level.
local function bounce (label)
	local bounced = track:bounce_range (first, last, ARDOUR.InterThreadInfo (), track:main_outs (), false, label)
	assert (not bounced:isnil (), "the bounce failed")
	local audio = bounced:to_audioregion ()
	local length = audio:length ():samples ()
	local buffer = ARDOUR.DSP.DspShm (length)
	for channel = 0, audio:n_channels () - 1 do
		assert (audio:to_readable ():read (buffer:to_float (0), 0, length, channel) == length, "the bounce is short")
		local samples, peak, sum = buffer:to_float (0):array (), 0, 0
		for i = 1, length do
			local x = samples[i]
			peak = math.max (peak, math.abs (x))
			sum = sum + x * x
		end
		print (string.format ("level %s %d peak %s rms %s", label, channel + 1, dB (peak), dB (math.sqrt (sum / length))))
	end
end

bounce ("without")
local insert = ARDOUR.LuaAPI.new_plugin (Session, "Zarnak", ARDOUR.PluginType.VST3, "")
assert (not insert:isnil (), "Ardour does not know Zarnak")
track:add_processor_by_index (insert, 0, nil, true)
sleep (0.5)
bounce ("zarnak")
close_session ()
